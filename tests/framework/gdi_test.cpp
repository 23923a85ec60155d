// CFont: owns the font it creates, and carries its face name as narrow text.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/gdi.h"

namespace {

TEST(CFont, CreatesFromANarrowDescriptionAndDeletesOnDestruction) {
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
    EXPECT_STREQ("宋体", readBack.lfFaceName);
    EXPECT_EQ(-52, readBack.lfHeight);
  }
  EXPECT_EQ(0u, GetObjectType(handle));
}

}  // namespace
