// The program under test as the driver sees it: its main window, the thread
// that owns it, its process, and the dialogs the harness has looked up.
#pragma once

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

struct Target {
  HWND main = nullptr;
  DWORD process_id = 0;
  DWORD thread_id = 0;
  HANDLE process = nullptr;
  // Dialogs found by name (the about box): never taken for a message box.
  std::set<HWND> named_dialogs;
  HWND last_dialog = nullptr;

  // The control of the main window with this identifier, or the main window itself for 0.
  HWND Control(int id) const;
};

// Polls until the check holds or the time is up; the checks are cheap window queries.
bool WaitUntil(DWORD timeout_ms, const std::function<bool()>& check);

// Window text through WM_GETTEXT, which other processes' controls answer too.
std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);
std::vector<HWND> ChildWindows(HWND parent);
std::vector<HWND> VisibleTopLevelWindows();
// The visible top-level windows of one process.
std::vector<HWND> TopLevelWindows(DWORD process_id);

// A short wait for every message sent to the program: a hung program must fail a test, not stall it.
constexpr UINT kSendTimeoutMs = 3000;
bool SendWithTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR* result);
