#include "tests/e2e/driver/icon_kind.h"

#include <vector>

namespace {

struct ColourCounts {
  int red = 0;
  int yellow = 0;
  int blue = 0;
};

ColourCounts CountColours(const std::vector<RGBQUAD>& pixels) {
  ColourCounts counts;
  for (const RGBQUAD& p : pixels) {
    int r = p.rgbRed, g = p.rgbGreen, b = p.rgbBlue;
    if (r > 160 && g > 140 && b < 100) ++counts.yellow;
    else if (r > 150 && g < 100 && b < 100) ++counts.red;
    else if (b > 150 && r < 120) ++counts.blue;
  }
  return counts;
}

// The control's pixels as the screen shows them, top-down 32-bit rows.
std::vector<RGBQUAD> ScreenPixels(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  std::vector<RGBQUAD> pixels;
  if (width <= 0 || height <= 0) return pixels;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  pixels.resize(static_cast<size_t>(width) * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

}  // namespace

std::wstring IconKind(HWND icon_control) {
  std::vector<RGBQUAD> pixels = ScreenPixels(icon_control);
  ColourCounts counts = CountColours(pixels);
  // An icon fills a good part of its square; a few tinted pixels of anti-aliasing do not count.
  int enough = static_cast<int>(pixels.size() / 10);
  if (counts.red >= enough && counts.red >= counts.blue && counts.red >= counts.yellow) return L"error";
  if (counts.yellow >= enough && counts.yellow >= counts.blue) return L"warning";
  if (counts.blue >= enough) return L"information";
  return L"unknown";
}
