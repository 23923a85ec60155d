// CString: formatted text of any length, strings from the string table in
// code page 936, and empty text for a string the table does not hold.
#include <gtest/gtest.h>

#include <string>

#include "framework/string.h"
#include "test_resources.h"

namespace {

TEST(CString, FormatWritesTheFormattedText) {
  CString text;
  text.Format("\r\n%d.%03d V", 12, 45);
  EXPECT_STREQ("\r\n12.045 V", text);
  EXPECT_EQ(10, text.GetLength());
  text.Format("%s：%d", "当前量程", 4);
  EXPECT_STREQ("当前量程：4", text);
}

TEST(CString, FormatHasNoLengthLimit) {
  const std::string longText(100000, 'x');
  CString text;
  text.Format("[%s]%d", longText.c_str(), 7);
  EXPECT_EQ("[" + longText + "]7", std::string(text));
}

TEST(CString, FormatToNothingIsEmpty) {
  CString text("old");
  text.Format("%s", "");
  EXPECT_TRUE(text.IsEmpty());
}

TEST(CString, LoadStringGivesTheTextInCodePage936) {
  CString text;
  EXPECT_TRUE(text.LoadString(IDS_TEST_TEXT));
  EXPECT_STREQ("串口通讯出错", text);
  EXPECT_EQ(12, text.GetLength());
}

TEST(CString, LoadStringOfAMissingStringGivesEmptyText) {
  CString text("old");
  EXPECT_FALSE(text.LoadString(IDS_TEST_MISSING));
  EXPECT_TRUE(text.IsEmpty());
}

}  // namespace
