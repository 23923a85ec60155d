/*
 * Checks that ValidUtf8 turns any bytes into well-formed UTF-8 and leaves text alone that already
 * is, and that IsValidUtf8 agrees with it.
 */
#include "logger/core/utf8_text.h"

#include <gtest/gtest.h>

namespace tavrin_log {
namespace {

TEST(Utf8Text, ReplacesEachIllFormedPartOnce) {
  // One mark replaces the longest part that could have begun a character: E4 B8 before an x gives
  // one. In E0 80 AF the 80 cannot follow E0, so the three bytes give three.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/\xE4\xB8\xB2\xE5\x8F\xA3", "/dev/\xE4\xB8\xB2\xE5\x8F\xA3"},  // 串口 stays
      {"\xF0\x9F\x94\x8C", "\xF0\x9F\x94\x8C"},                              // 4 bytes
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3\x28", "\xEF\xBF\xBD("},                     // a lead without its continuation
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // an overlong '/'
      {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE4\xB8", "\xEF\xBF\xBD"},                      // cut short at the end
      {"\xE4\xB8x", "\xEF\xBF\xBDx"},
  };
  for (const auto& c : cases) {
    // Text is valid exactly when the repair changes nothing.
    EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(IsValidUtf8(c.in), std::string(c.in) == c.out) << c.in;
    EXPECT_TRUE(IsValidUtf8(ValidUtf8(c.in))) << c.in;
  }
}

TEST(Utf8Text, EveryByteStringComesOutValid) {
  std::string text;
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  // Going up, a lead byte is never followed by a continuation byte. Going down in threes brings C0
  // before BD.
  for (int b = 255; b >= 0; b -= 3) text += static_cast<char>(b);
  EXPECT_TRUE(IsValidUtf8(ValidUtf8(text)));
}

}  // namespace
}  // namespace tavrin_log
