/*
 * Finds the program's dialogs among its visible top-level windows, describes them and presses
 * their buttons. A message box is recognised by elimination, as an open dialog that is neither the
 * main window nor in named_dialogs, so FindDialog has to register a captioned dialog before
 * DescribeBox and PressBox will pass over it. FindDialog also leaves the handle in last_dialog,
 * which PressDialog depends on. Both pressing commands end in PressAndWait, and both describing
 * commands in Describe.
 */
#include "tests/e2e/driver/dialog_commands.h"

#include "tests/e2e/driver/icon_kind.h"

namespace {

constexpr DWORD kIconPaintTimeoutMs = 2000;

// The system's dialog class #32770 is shared by message boxes and ordinary dialogs, so this check
// alone cannot tell the two apart.
bool IsOpenDialog(HWND window) {
  return IsWindow(window) && IsWindowVisible(window) && ClassName(window) == L"#32770";
}

HWND FindMessageBox(const Target& target) {
  for (HWND window : TopLevelWindows(target.process_id)) {
    if (window != target.main && !target.named_dialogs.count(window) && IsOpenDialog(window))
      return window;
  }
  return nullptr;
}

HWND WaitForMessageBox(const Target& target, DWORD timeout_ms) {
  HWND box = nullptr;
  // Each poll assigns box, so the handle that ended the wait is the one returned; after a timeout
  // it is null.
  WaitUntil(timeout_ms, [&] { return (box = FindMessageBox(target)) != nullptr; });
  return box;
}

bool IsButton(HWND control) { return ClassName(control) == L"Button"; }

bool IsIconStatic(HWND control) {
  // The type is a number in the low style bits, not a flag. SS_ICON is 3, so without the mask and
  // comparison SS_CENTER (1) and SS_RIGHT (2) would pass a bit test as well.
  return ClassName(control) == L"Static" && (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

// The box's message: its visible static control with text.
std::wstring BoxText(HWND box) {
  for (HWND control : ChildWindows(box)) {
    if (ClassName(control) != L"Static" || IsIconStatic(control) || !IsWindowVisible(control))
      continue;
    std::wstring text = WindowText(control);
    if (!text.empty()) return text;
  }
  return {};
}

std::wstring BoxIcon(HWND box) {
  for (HWND control : ChildWindows(box)) {
    if (!IsIconStatic(control) || !IsWindowVisible(control)) continue;
    DWORD_PTR icon = 0;
    SendWithTimeout(control, STM_GETICON, 0, 0, &icon);
    if (!icon) return L"none";
    // A box just shown may not have painted its icon yet.
    std::wstring kind;
    // When the time runs out, kind still holds the last answer, so the caller gets "unknown".
    WaitUntil(kIconPaintTimeoutMs, [&] { return (kind = IconKind(control)) != L"unknown"; });
    return kind;
  }
  return L"none";
}

// Lists the visible buttons in child order; a box with OK and Cancel gives "1:OK,2:Cancel".
std::wstring BoxButtons(HWND box) {
  std::wstring list;
  for (HWND control : ChildWindows(box)) {
    if (!IsButton(control) || !IsWindowVisible(control)) continue;
    if (!list.empty()) list += L',';
    list += std::to_wstring(GetDlgCtrlID(control)) + L':' + WindowText(control);
  }
  return list;
}

bool HoldsFocus(const Target& target, HWND dialog) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(target.thread_id, &info) || !info.hwndFocus) return false;
  // The focus usually sits on a button inside the dialog, so its root window is compared, not the
  // focused window itself.
  return GetAncestor(info.hwndFocus, GA_ROOT) == dialog;
}

// Presses a dialog's button the way its click would: the dialog hears BN_CLICKED
// from it. Done once the dialog is destroyed and the focus has left it, so that
// the next key goes where the user's would.
Reply PressAndWait(const Target& target, HWND dialog, int id, DWORD timeout_ms) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return Reply::Error("no such button");
  // Posted, not sent, so that a handler which opens another box cannot hold up the driver.
  if (!PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)))
    return Reply::SystemError("PostMessage");
  if (!WaitUntil(timeout_ms, [&] { return !IsWindow(dialog) && !HoldsFocus(target, dialog); }))
    return Reply::Error("still open");
  return Reply::Ok();
}

int ButtonArgument(const Arguments& args) { return args.count() >= 2 ? args.Number(2) : IDOK; }

Reply Describe(HWND box) {
  return Reply::Ok().Add(WindowText(box)).Add(BoxText(box)).Add(BoxIcon(box)).Add(BoxButtons(box));
}

}  // namespace

Reply DescribeBox(Target& target, const Arguments& args) {
  HWND box = WaitForMessageBox(target, args.Number(1));
  if (!box) return Reply::Error("no message box");
  return Describe(box);
}

Reply DescribeAttached(Target& target, const Arguments&) {
  if (!IsOpenDialog(target.main)) return Reply::Error("not a dialog");
  return Describe(target.main);
}

Reply ListWindows(Target& target, const Arguments&) {
  Reply reply = Reply::Ok();
  for (HWND window : TopLevelWindows(target.process_id)) reply.Add(WindowText(window));
  return reply;
}

Reply PressBox(Target& target, const Arguments& args) {
  DWORD timeout = args.Number(1);
  // The timeout counts separately for the box to appear and for it to close, so 1000 can take
  // about 2000 ms.
  HWND box = WaitForMessageBox(target, timeout);
  if (!box) return Reply::Error("no message box");
  return PressAndWait(target, box, ButtonArgument(args), timeout);
}

Reply FindDialog(Target& target, const Arguments& args) {
  std::wstring caption = args.TextFrom(2);
  HWND dialog = nullptr;
  // The scan goes on after a match, so of several dialogs with the same caption the last one
  // listed is taken.
  WaitUntil(args.Number(1), [&] {
    for (HWND window : TopLevelWindows(target.process_id)) {
      wchar_t text[256] = {};
      GetWindowTextW(window, text, 256);
      if (window != target.main && IsOpenDialog(window) && caption == text) dialog = window;
    }
    return dialog != nullptr;
  });
  if (!dialog) return Reply::Error("no dialog with that caption");
  // The entry stays until Attach resets the target.
  target.named_dialogs.insert(dialog);
  target.last_dialog = dialog;
  RECT rect;
  GetWindowRect(dialog, &rect);
  return Reply::Ok().Add(rect.left).Add(rect.top).Add(rect.right).Add(rect.bottom);
}

Reply PressDialog(Target& target, const Arguments& args) {
  if (!target.last_dialog) return Reply::Error("no dialog found yet");
  return PressAndWait(target, target.last_dialog, ButtonArgument(args), args.Number(1));
}
