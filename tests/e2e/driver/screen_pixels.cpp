/*
 * Copies the screen area under a window's rectangle into a 32-bit image and compares two such
 * images. The source is the screen, not the window, so whatever covers the window is captured too.
 */
#include "tests/e2e/driver/screen_pixels.h"

#include <cstring>

bool ScreenImage::operator==(const ScreenImage& other) const {
  // Comparing the sizes first keeps memcmp within both buffers, which CaptureWindow sizes as width
  // times height.
  return width == other.width && height == other.height &&
         std::memcmp(pixels.data(), other.pixels.data(), pixels.size() * sizeof(RGBQUAD)) == 0;
}

ScreenImage CaptureWindow(HWND window) {
  RECT rect;
  ScreenImage image;
  if (!GetWindowRect(window, &rect)) return image;
  image.width = rect.right - rect.left;
  image.height = rect.bottom - rect.top;
  if (image.width <= 0 || image.height <= 0) return ScreenImage();
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, image.width, image.height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, image.width, image.height, screen, rect.left, rect.top, SRCCOPY);
  // GetDIBits requires a bitmap that is not selected into a device context.
  SelectObject(memory, old);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  // A negative height asks for the top row first; a positive one would give the rows bottom-up.
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  GetDIBits(memory, bitmap, 0, image.height, image.pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return image;
}
