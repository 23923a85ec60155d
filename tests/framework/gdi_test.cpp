// CFont: owns the font it creates from a description in the system's terms.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/gdi.h"

namespace {

// The description read back is the one given, the face name as the system's
// ANSI code page writes it (936 in the test run: the bytes of "宋体" here).
TEST(CFont, CreatesFromADescriptionAndDeletesOnDestruction) {
  HFONT handle = NULL;
  {
    LOGFONTA description = {};
    description.lfHeight = -52;
    description.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(description.lfFaceName, "宋体");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&description));
    handle = font;
    LOGFONTW wide = {};
    ASSERT_EQ(static_cast<int>(sizeof wide), GetObjectW(handle, sizeof wide, &wide));
    EXPECT_STREQ(L"宋体", wide.lfFaceName);
    LOGFONTA readBack = {};
    ASSERT_TRUE(CFont::GetLogFontOf(handle, &readBack));
    EXPECT_EQ(0, std::memcmp(&description, &readBack, sizeof readBack));
  }
  EXPECT_EQ(0u, GetObjectType(handle));
}

}  // namespace
