/*
 * Captures the icon control's pixels, counts the strongly red, yellow and blue ones, and names the
 * icon by the colour that prevails.
 */
#include "tests/e2e/driver/icon_kind.h"

#include "tests/e2e/driver/screen_pixels.h"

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
    // The three ranges do not overlap, so a pixel counts once at most; grey such as (192, 192,
    // 192) falls through them all.
    if (r > 160 && g > 140 && b < 100) ++counts.yellow;
    else if (r > 150 && g < 100 && b < 100) ++counts.red;
    else if (b > 150 && r < 120) ++counts.blue;
  }
  return counts;
}

}  // namespace

std::wstring IconKind(HWND icon_control) {
  std::vector<RGBQUAD> pixels = CaptureWindow(icon_control).pixels;
  ColourCounts counts = CountColours(pixels);
  // An icon fills a good part of its square; a few tinted pixels of anti-aliasing do not count.
  int enough = static_cast<int>(pixels.size() / 10);
  // For a 32 by 32 icon enough is 102 pixels. Ties go to red first, then to yellow.
  if (counts.red >= enough && counts.red >= counts.blue && counts.red >= counts.yellow) return L"error";
  if (counts.yellow >= enough && counts.yellow >= counts.blue) return L"warning";
  if (counts.blue >= enough) return L"information";
  return L"unknown";
}
