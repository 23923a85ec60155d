/*
 * Loads the meter and about dialogs from the Chinese resources, parses them, and compares every
 * header field of interest and the full control list with tables written out here. Controls are
 * compared as the one-line texts from Describe, so a failure prints both versions in full. Styles
 * are compared exactly: an added flag fails as surely as a lost one. A deliberate change to a
 * dialog therefore needs the same change in these tables.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "dialog_template.h"
#include "ui/resource_ids.h"

namespace {

// The dialog manager's predefined window classes, as ordinals.
constexpr std::uint16_t kButton = 0x0080;
constexpr std::uint16_t kEdit = 0x0081;
constexpr std::uint16_t kStatic = 0x0082;
constexpr std::uint16_t kComboBox = 0x0085;

// Both tables combine this with each control's own flags.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Help id and creation size keep their default of 0. As Describe prints them too, a control with a
// help id or creation data would not match.
DialogItem Control(std::int32_t id, std::uint16_t window_class, NameOrOrdinal title, std::int16_t x,
                   std::int16_t y, std::int16_t cx, std::int16_t cy, DWORD style,
                   DWORD ex_style = 0) {
  DialogItem item;
  item.id = id;
  item.window_class = NameOrOrdinal::Ordinal(window_class);
  item.title = std::move(title);
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.style = style;
  item.ex_style = ex_style;
  return item;
}

NameOrOrdinal Text(const wchar_t* text) { return NameOrOrdinal::Text(text); }
// A static control with SS_BITMAP or SS_ICON names its picture by resource number in the title
// field, in place of text.
NameOrOrdinal Image(std::uint16_t id) { return NameOrOrdinal::Ordinal(id); }

DialogTemplate LoadDialog(WORD id) {
  ResourceBytes bytes = FindChineseResource(RT_DIALOG, id);
  // EXPECT is used because a fatal ASSERT needs a function returning void; a missing dialog is
  // recorded as a failure and the test carries on.
  EXPECT_NE(bytes.data, nullptr) << "dialog " << id << " in language 2052";
  return ParseDialogTemplate(bytes);
}

void ExpectControls(const DialogTemplate& dialog, const std::vector<DialogItem>& expected) {
  ASSERT_FALSE(dialog.truncated);
  // Must stop here on a difference in count, since the loop indexes both lists with one index.
  ASSERT_EQ(dialog.items.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(Describe(dialog.items[index]), Describe(expected[index])) << "control " << index;
  }
}

TEST(MeterDialogTemplate, IsExtendedWithItsStylesCaptionAndFont) {
  DialogTemplate dialog = LoadDialog(IDD_METER);
  ASSERT_FALSE(dialog.truncated);
  EXPECT_TRUE(dialog.extended);
  EXPECT_EQ(dialog.help_id, 0u);
  // The cast brings the combined Windows constants to the type of the parsed field, so the
  // comparison does not mix signed and unsigned.
  EXPECT_EQ(dialog.style, static_cast<std::uint32_t>(WS_POPUP | WS_VISIBLE | WS_CAPTION |
                                                     WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME |
                                                     DS_SETFONT));
  EXPECT_EQ(dialog.ex_style, static_cast<std::uint32_t>(WS_EX_APPWINDOW));
  EXPECT_EQ(dialog.x, 0);
  EXPECT_EQ(dialog.y, 0);
  EXPECT_EQ(dialog.cx, 308);
  EXPECT_EQ(dialog.cy, 191);
  // A template without a menu or class of its own stores a zero word in that field, which is
  // expected to read as empty text.
  EXPECT_EQ(Describe(dialog.menu), Describe(Text(L""))) << "no menu";
  EXPECT_EQ(Describe(dialog.window_class), Describe(Text(L""))) << "the standard dialog class";
  // Wide strings are converted to UTF-8 on both sides, so that a failure message shows the
  // characters.
  EXPECT_EQ(Utf8(dialog.title), Utf8(L"自动换档直流电压表"));
  EXPECT_EQ(dialog.point_size, 16);
  EXPECT_EQ(dialog.weight, 0);
  EXPECT_EQ(dialog.italic, 0);
  EXPECT_EQ(dialog.charset, DEFAULT_CHARSET);
  EXPECT_EQ(Utf8(dialog.typeface), Utf8(L"宋体"));
}

TEST(MeterDialogTemplate, HoldsTheControlsInTabOrder) {
  // The dialog manager creates controls, and moves the focus with Tab, in template order, so
  // moving a row changes behaviour. Five rows share IDC_STATIC, which is why controls are matched
  // by position and not by id. The four numbers are x, y, width and height in dialog units.
  const std::vector<DialogItem> expected = {
      Control(IDOK, kButton, Text(L"退出"), 228, 160, 50, 21,
              kChild | WS_TABSTOP | BS_DEFPUSHBUTTON),
      Control(IDC_STATIC, kStatic, Text(L"串口号:"), 37, 45, 38, 8, kChild | WS_GROUP | SS_LEFT),
      Control(IDC_STATIC, kButton, Text(L"通讯端口管理"), 23, 26, 122, 81, kChild | BS_GROUPBOX),
      Control(IDC_PORT_LIST, kComboBox, Text(L""), 78, 44, 57, 82,
              kChild | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP),
      Control(IDC_OPEN_PORT, kButton, Text(L"打开串口"), 37, 72, 46, 18,
              kChild | WS_TABSTOP | BS_PUSHBUTTON),
      Control(IDC_CLOSE_PORT, kButton, Text(L"关闭串口"), 89, 72, 46, 18,
              kChild | WS_TABSTOP | BS_PUSHBUTTON),
      Control(IDC_STATIC, kButton, Text(L""), 23, 125, 177, 53, kChild | BS_GROUPBOX),
      Control(IDC_READING, kEdit, Text(L""), 64, 139, 103, 21,
              kChild | ES_CENTER | ES_MULTILINE | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER |
                  WS_TABSTOP,
              WS_EX_DLGMODALFRAME),
      Control(IDC_STATIC, kStatic, Text(L"电流:"), 35, 147, 20, 15, kChild | WS_GROUP | SS_LEFT),
      Control(IDC_CALIBRATE, kButton, Text(L"校准"), 228, 133, 50, 21,
              kChild | WS_TABSTOP | BS_PUSHBUTTON),
      Control(IDC_STATIC, kStatic, Image(IDB_BOARD), 150, 7, 144, 114, kChild | SS_BITMAP),
      Control(IDC_RANGE, kEdit, Text(L""), 65, 165, 103, 11,
              kChild | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_TABSTOP),
  };
  ExpectControls(LoadDialog(IDD_METER), expected);
}

// The classic layout has no help id, weight, italic or charset, so none is checked.
TEST(AboutDialogTemplate, IsClassicWithItsStylesCaptionAndFont) {
  DialogTemplate dialog = LoadDialog(IDD_ABOUT);
  ASSERT_FALSE(dialog.truncated);
  EXPECT_FALSE(dialog.extended);
  // Unlike the meter dialog, this one has no WS_VISIBLE. The flags add up to 0x80C800C0, whose low
  // and high words the parser first reads as version and signature.
  EXPECT_EQ(dialog.style, static_cast<std::uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU |
                                                     DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(dialog.ex_style, 0u);
  EXPECT_EQ(dialog.x, 0);
  EXPECT_EQ(dialog.y, 0);
  EXPECT_EQ(dialog.cx, 235);
  EXPECT_EQ(dialog.cy, 55);
  EXPECT_EQ(Describe(dialog.menu), Describe(Text(L"")));
  EXPECT_EQ(Describe(dialog.window_class), Describe(Text(L"")));
  EXPECT_EQ(Utf8(dialog.title), Utf8(L"关于 Tavrin"));
  EXPECT_EQ(dialog.point_size, 9);
  EXPECT_EQ(Utf8(dialog.typeface), Utf8(L"宋体"));
}

TEST(AboutDialogTemplate, HoldsIconVersionNoticeAndOkButton) {
  // Classic control ids are 16 bits wide; a stored 0xFFFF is sign-extended to -1 and so equals
  // IDC_STATIC, just as in the extended template.
  const std::vector<DialogItem> expected = {
      Control(IDC_STATIC, kStatic, Image(IDI_APP), 11, 17, 20, 20, kChild | SS_ICON),
      Control(IDC_STATIC, kStatic, Text(L"Tavrin 1.0 版"), 40, 10, 119, 8,
              kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP),
      Control(IDC_STATIC, kStatic, Text(L"版权所有 (C) 2026"), 40, 25, 119, 8,
              kChild | SS_LEFT | WS_GROUP),
      Control(IDOK, kButton, Text(L"确定"), 178, 7, 50, 14,
              kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP),
  };
  ExpectControls(LoadDialog(IDD_ABOUT), expected);
}

}  // namespace
