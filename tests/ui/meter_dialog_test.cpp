// The meter dialog's reading box as the user sees it: the value on its second
// line shows whole; the enlarged font made for the reading is given to no
// control and goes with the dialog object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ui/meter_dialog.h"
#include "ui/resource_ids.h"

namespace {

// The widest text the reading box is given, its value on the second line.
constexpr char kWidestReading[] = "\r\n-65.535 V";
constexpr int kValueStart = 2;

// Where the reading box draws its value, in the box's client coordinates.
struct ValueView {
  RECT formatting = {};  // outside it the box draws nothing
  POINT first = {};      // the value's first character
  POINT last = {};       // and its last
  SIZE lastSize = {};
  LONG lineHeight = 0;
};

POINT PositionOf(HWND box, int index) {
  const LRESULT position = SendMessageW(box, EM_POSFROMCHAR, index, 0);
  return {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
}

ValueView ViewOfValue(HWND box, const char* text) {
  ValueView view;
  SetWindowTextA(box, text);
  SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view.formatting));
  const int lastIndex = static_cast<int>(std::strlen(text)) - 1;
  view.first = PositionOf(box, kValueStart);
  view.last = PositionOf(box, lastIndex);
  const HDC dc = GetDC(box);
  const HGDIOBJ before =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  view.lineHeight = metrics.tmHeight;
  GetTextExtentPoint32A(dc, text + lastIndex, 1, &view.lastSize);
  SelectObject(dc, before);
  ReleaseDC(box, dc);
  return view;
}

// Looks at the dialog once it is initialised, then ends it before it shows.
class ObservedMeterDialog : public CMeterDialog {
public:
  ValueView m_value;
  HFONT m_enlargedFont = NULL;
  // Each control's identifier and font.
  std::vector<std::pair<int, HFONT>> m_controlFonts;

protected:
  BOOL OnInitDialog() override {
    const BOOL result = CMeterDialog::OnInitDialog();
    m_value = ViewOfValue(GetDlgItem(IDC_READING), kWidestReading);
    m_enlargedFont = EnlargedFont();
    EnumChildWindows(m_hWnd, &ObservedMeterDialog::KeepFont, reinterpret_cast<LPARAM>(this));
    EndDialog(IDCANCEL);
    return result;
  }

private:
  static BOOL CALLBACK KeepFont(HWND control, LPARAM self) {
    reinterpret_cast<ObservedMeterDialog*>(self)->m_controlFonts.emplace_back(
        ::GetDlgCtrlID(control), reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    return TRUE;
  }
};

TEST(MeterDialog, ReadingShowsWholeAndTheEnlargedFontNowhere) {
  HFONT enlarged = NULL;
  {
    ObservedMeterDialog dialog;
    ASSERT_EQ(IDCANCEL, dialog.DoModal());
    ASSERT_NE(HFONT{NULL}, dialog.m_enlargedFont);
    enlarged = dialog.m_enlargedFont;

    const ValueView& value = dialog.m_value;
    const RECT& box = value.formatting;
    std::printf("reading box %ld x %ld, value line %ld high from y %ld\n", box.right - box.left,
                box.bottom - box.top, value.lineHeight, value.first.y);
    ASSERT_GT(value.lineHeight, 0);
    EXPECT_GT(value.first.y, box.top) << "the value is on the box's second line";
    EXPECT_LE(value.first.y + value.lineHeight, box.bottom) << "the value's line is cut off";
    EXPECT_GE(value.first.x, box.left) << "the value's start is cut off";
    EXPECT_LE(value.last.x + value.lastSize.cx, box.right) << "the value's end is cut off";

    // The reading box, the one control meant to show it, is among those looked at.
    bool readingBoxSeen = false;
    for (const auto& [id, font] : dialog.m_controlFonts) {
      EXPECT_NE(enlarged, font) << "control " << id << " shows it";
      readingBoxSeen = readingBoxSeen || id == IDC_READING;
    }
    EXPECT_TRUE(readingBoxSeen);
  }
  EXPECT_EQ(0u, GetObjectType(enlarged)) << "the font outlives the dialog object";
}

}  // namespace
