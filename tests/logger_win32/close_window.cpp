// Closes a window as its close box does: close_window CAPTION. Exits 0 once the
// window is gone, 1 when there is no such window or it stays.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: close_window CAPTION\n");
    return 2;
  }
  const HWND window = FindWindowA(nullptr, argv[1]);
  if (window == nullptr) {
    std::fprintf(stderr, "no window %s\n", argv[1]);
    return 1;
  }
  PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  for (int waited_ms = 0; waited_ms < 10000; waited_ms += 10) {
    if (!IsWindow(window)) return 0;
    Sleep(10);
  }
  std::fprintf(stderr, "the window %s is still there\n", argv[1]);
  return 1;
}
