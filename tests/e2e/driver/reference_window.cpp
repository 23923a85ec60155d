/*
 * Creates a dialog with the styles of a model window and appends a separator and the given item to
 * its system menu. The constructor starts a thread that builds the window, signals created_ and
 * then serves the window's messages. The constructor waits for that signal, for five seconds at
 * most, so that window() normally has its final value once construction is over.
 */
#include "tests/e2e/driver/reference_window.h"

namespace {

constexpr UINT kAboutCommand = 0x10;
constexpr DWORD kStartTimeoutMs = 5000;

INT_PTR CALLBACK IdleDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG;
}

// An empty dialog template. Without DS_SETFONT no font record follows; the font
// plays no part in the system menu.
struct EmptyTemplate {
  DLGTEMPLATE header;
  WORD menu = 0;
  WORD window_class = 0;
  WORD title = 0;
};

}  // namespace

ReferenceWindow::ReferenceWindow(HWND model, const std::wstring& appended_item)
    : style_(static_cast<DWORD>(GetWindowLongW(model, GWL_STYLE))),
      ex_style_(static_cast<DWORD>(GetWindowLongW(model, GWL_EXSTYLE))),
      appended_item_(appended_item),
      created_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      thread_(CreateThread(nullptr, 0, Run, this, 0, &thread_id_)) {
  if (thread_) WaitForSingleObject(created_, kStartTimeoutMs);
}

ReferenceWindow::~ReferenceWindow() {
  if (thread_) {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, kStartTimeoutMs);
    CloseHandle(thread_);
  }
  CloseHandle(created_);
}

void ReferenceWindow::Create() {
  EmptyTemplate dialog = {};
  // Without WS_VISIBLE, creation does not show the window; that is left to the ShowWindow call
  // below, which does not activate it.
  dialog.header.style = style_ & ~(DS_SETFONT | WS_VISIBLE);
  dialog.header.dwExtendedStyle = ex_style_;
  dialog.header.cx = 100;
  dialog.header.cy = 50;
  HWND window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &dialog.header, nullptr,
                                           IdleDialogProc, 0);
  if (window) {
    // Shown without taking the activation, and with it the focus, from the program.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    // FALSE asks for this window's own copy of the system menu, which may be changed without
    // affecting other windows.
    HMENU menu = GetSystemMenu(window, FALSE);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kAboutCommand, appended_item_.c_str());
  }
  window_ = window;
}

DWORD WINAPI ReferenceWindow::Run(void* self) {
  auto* reference = static_cast<ReferenceWindow*>(self);
  reference->Create();
  HWND window = reference->window_;
  // Signalled after window_ is written, and on failure too, so that the constructor need not sit
  // out its timeout to learn that there is no window.
  SetEvent(reference->created_);
  if (!window) return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(window, &msg)) DispatchMessageW(&msg);
  }
  // Only the thread that created a window can destroy it, so this has to happen here.
  DestroyWindow(window);
  return 0;
}
