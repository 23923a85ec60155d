/*
 * Finds the program's open menu popup, and compares the main window's system menu with a reference
 * window's by their pictures. For the comparison each menu in turn is opened by a posted command,
 * captured once its painting has settled and closed again. Sizes are compared before pixels,
 * because the pixel count relies on equal sizes.
 */
#include "tests/e2e/driver/system_menu.h"

#include "tests/e2e/driver/reference_window.h"
#include "tests/e2e/driver/screen_pixels.h"

namespace {

constexpr DWORD kMenuTimeoutMs = 3000;
constexpr DWORD kPaintSettleMs = 50;

HWND MenuPopupOf(DWORD thread_id) {
  for (HWND window : VisibleTopLevelWindows()) {
    // #32768 is the window class of menus; the thread check leaves out menus that other programs
    // have open.
    if (GetWindowThreadProcessId(window, nullptr) == thread_id && ClassName(window) == L"#32768")
      return window;
  }
  return nullptr;
}

HWND WaitForMenuPopup(DWORD thread_id, DWORD timeout_ms) {
  HWND popup = nullptr;
  WaitUntil(timeout_ms, [&] { return (popup = MenuPopupOf(thread_id)) != nullptr; });
  return popup;
}

// Both lParams carry repeat count 1; the key-up's 0xC0000001 adds the previous-state and
// transition bits.
void PostKey(HWND window, UINT key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

// The popup as painted: showing comes before painting, so two equal captures in a row.
ScreenImage CapturePainted(HWND popup) {
  ScreenImage image;
  WaitUntil(kMenuTimeoutMs, [&] {
    Sleep(kPaintSettleMs);
    ScreenImage again = CaptureWindow(popup);
    // The first capture meets an empty image and cannot match, so settling takes at least two
    // captures. On a timeout the last one is returned all the same.
    bool settled = !again.pixels.empty() && again == image;
    image = std::move(again);
    return settled;
  });
  return image;
}

// Opens the system menu of a window from the keyboard (Alt+Space), captures it and
// closes it again: the first Esc closes the popup, the second leaves menu mode.
bool CaptureSystemMenu(HWND owner, ScreenImage& image) {
  DWORD thread_id = GetWindowThreadProcessId(owner, nullptr);
  // For SC_KEYMENU the lParam is the key pressed with Alt; the space selects the system menu.
  PostMessageW(owner, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  HWND popup = WaitForMenuPopup(thread_id, kMenuTimeoutMs);
  if (!popup) return false;
  image = CapturePainted(popup);
  PostKey(owner, VK_ESCAPE);
  bool closed = WaitUntil(kMenuTimeoutMs, [&] { return !IsWindowVisible(popup); });
  PostKey(owner, VK_ESCAPE);
  return closed;
}

// Indexes b by a's range, so both images must have the same size. The fourth byte of an RGBQUAD is
// reserved and left out of the comparison.
int DifferingPixels(const ScreenImage& a, const ScreenImage& b) {
  int count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const RGBQUAD &p = a.pixels[i], &q = b.pixels[i];
    if (p.rgbRed != q.rgbRed || p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue) ++count;
  }
  return count;
}

}  // namespace

Reply FindMenuPopup(Target& target, const Arguments& args) {
  HWND popup = WaitForMenuPopup(target.thread_id, args.Number(1));
  RECT rect;
  if (!popup || !GetWindowRect(popup, &rect)) return Reply::Error("no menu open");
  return Reply::Ok().Add(rect.left).Add(rect.top).Add(rect.right).Add(rect.bottom);
}

Reply CompareSystemMenu(Target& target, const Arguments& args) {
  ScreenImage expected, actual;
  {
    // The block ends the reference window's lifetime before the program's own menu is opened.
    ReferenceWindow reference(target.main, args.TextFrom(1));
    if (!reference.window()) return Reply::SystemError("CreateDialogIndirectParam");
    if (!CaptureSystemMenu(reference.window(), expected))
      return Reply::Error("the reference menu did not open and close");
  }
  if (!CaptureSystemMenu(target.main, actual)) return Reply::Error("the system menu did not open and close");
  if (actual.width != expected.width || actual.height != expected.height) {
    return Reply::Error("sizes differ: " + std::to_string(actual.width) + "x" +
                        std::to_string(actual.height) + " instead of " +
                        std::to_string(expected.width) + "x" + std::to_string(expected.height));
  }
  int differing = DifferingPixels(actual, expected);
  if (differing != 0) return Reply::Error(std::to_string(differing) + " pixels differ");
  return Reply::Ok().Add(actual.width).Add(actual.height);
}
