// The start-up floor: the least Win32 program with a window that takes input,
// a message box, to set against Tavrin's time from launch to its window answering.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return MessageBoxW(NULL, L"ready", L"Tavrin benchmark floor", MB_OK);
}
