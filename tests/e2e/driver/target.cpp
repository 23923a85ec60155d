/*
 * The window queries and waiting that the driver's commands share. Enumerations gather handles
 * into a vector through one callback and filter them afterwards, each list building on the wider
 * one.
 */
#include "tests/e2e/driver/target.h"

namespace {

constexpr DWORD kPollMs = 10;

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  // TRUE keeps the enumeration going.
  return TRUE;
}

}  // namespace

HWND Target::Control(int id) const {
  if (id == 0) return main;
  return GetDlgItem(main, id);
}

// The check runs before the clock is read, so a timeout of 0 still gives one try. The unsigned
// difference survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 it is 0x20, or 32 ms.
bool WaitUntil(DWORD timeout_ms, const std::function<bool()>& check) {
  DWORD start = GetTickCount();
  for (;;) {
    if (check()) return true;
    if (GetTickCount() - start >= timeout_ms) return false;
    Sleep(kPollMs);
  }
}

bool SendWithTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR* result) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             result ? result : &ignored) != 0;
}

std::wstring WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, &length)) return {};
  // One more for the terminating zero that WM_GETTEXT writes; the announced length may exceed the
  // real one, so the text is cut to what was copied.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendWithTimeout(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), &copied);
  text.resize(copied);
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::vector<HWND> ChildWindows(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&children));
  return children;
}

std::vector<HWND> VisibleTopLevelWindows() {
  std::vector<HWND> all;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> visible;
  for (HWND window : all) {
    if (IsWindowVisible(window)) visible.push_back(window);
  }
  return visible;
}

std::vector<HWND> TopLevelWindows(DWORD process_id) {
  std::vector<HWND> own;
  for (HWND window : VisibleTopLevelWindows()) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process_id) own.push_back(window);
  }
  return own;
}
