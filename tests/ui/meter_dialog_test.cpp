// The meter dialog's enlarged font: the reading box's own font at two and a
// half times its height, given to no control, gone with the dialog object.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ui/meter_dialog.h"
#include "ui/resource_ids.h"

namespace {

LOGFONTW Describe(HFONT font) {
  LOGFONTW description = {};
  EXPECT_EQ(static_cast<int>(sizeof description), GetObjectW(font, sizeof description, &description));
  return description;
}

// Looks at the dialog once it is initialised, then ends it before it shows.
// The dialog's own font goes with its window, so it is described here.
class ObservedMeterDialog : public CMeterDialog {
public:
  LOGFONTW m_boxFont = {};
  HFONT m_enlargedFont = NULL;
  // Each control's identifier and font.
  std::vector<std::pair<int, HFONT>> m_controlFonts;

protected:
  BOOL OnInitDialog() override {
    const BOOL result = CMeterDialog::OnInitDialog();
    m_boxFont = Describe(
        reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(IDC_READING), WM_GETFONT, 0, 0)));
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

TEST(MeterDialog, EnlargedFontIsTheReadingBoxFontTwoAndAHalfTimesAsHigh) {
  HFONT enlarged = NULL;
  {
    ObservedMeterDialog dialog;
    ASSERT_EQ(IDCANCEL, dialog.DoModal());
    ASSERT_NE(HFONT{NULL}, dialog.m_enlargedFont);
    enlarged = dialog.m_enlargedFont;

    const LOGFONTW& box = dialog.m_boxFont;
    ASSERT_NE(0, box.lfHeight);
    LOGFONTW expected = box;
    expected.lfHeight = box.lfHeight * 5 / 2;  // C++ division truncates toward zero
    const LOGFONTW made = Describe(enlarged);
    std::printf("reading box font height %ld, enlarged %ld\n", box.lfHeight, made.lfHeight);
    EXPECT_EQ(expected.lfHeight, made.lfHeight);
    // Only the height differs.
    EXPECT_EQ(0, std::memcmp(&expected, &made, offsetof(LOGFONTW, lfFaceName)));
    EXPECT_STREQ(expected.lfFaceName, made.lfFaceName);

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
