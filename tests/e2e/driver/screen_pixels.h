// What the screen shows inside a window's rectangle. The driver reads windows of
// another process this way where Wine keeps their data in that process (icons, menus).
#pragma once

#include <windows.h>

#include <vector>

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<RGBQUAD> pixels;  // top-down rows

  bool operator==(const ScreenImage& other) const;
};

ScreenImage CaptureWindow(HWND window);
