// A window of the driver's own that looks like the program's main window to the
// system menu: the same styles, and the items the program is meant to append.
// It runs on a thread of its own, so that its menu can be opened and captured
// while the driver's thread waits.
#pragma once

#include <windows.h>

#include <string>

class ReferenceWindow {
 public:
  ReferenceWindow(HWND model, const std::wstring& appended_item);
  ~ReferenceWindow();
  ReferenceWindow(const ReferenceWindow&) = delete;
  ReferenceWindow& operator=(const ReferenceWindow&) = delete;

  // Null when the window could not be created.
  HWND window() const { return window_; }

 private:
  static DWORD WINAPI Run(void* self);
  void Create();

  DWORD style_;
  DWORD ex_style_;
  std::wstring appended_item_;
  HWND window_ = nullptr;
  HANDLE created_;
  HANDLE thread_;
  DWORD thread_id_ = 0;
};
