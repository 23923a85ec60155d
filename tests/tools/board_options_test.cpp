/*
 * Feeds command lines to the option parser and checks either the options it fills in or the error
 * text it leaves. The parser writes into objects the caller passes, so each command line gets a
 * fresh pair and nothing carries over from another. The accepted lines show two ways to name the
 * port: a Wine prefix together with a COM number, or printing the path.
 */
#include "tools/virtual_board/board_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace board {
namespace {

// Puts a program name in front, as main would receive it, so an empty list still gives a count of
// 1. The vector is a copy, which leaves the caller's table unchanged. No null pointer closes the
// array, so the count alone marks its end.
bool Parse(std::vector<const char*> arguments, BoardOptions& options, std::string& error)
{
  arguments.insert(arguments.begin(), "virtual_board");
  return ParseOptions(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

TEST(BoardOptions, DefaultsAreThoseDocumented)
{
  BoardOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--wineprefix", "/tmp/p", "--com", "5"}, options, error)) << error;
  EXPECT_EQ(options.wineprefix, "/tmp/p");
  EXPECT_EQ(options.com, 5);
  EXPECT_EQ(options.wave.wave, Wave::kConstant);
  EXPECT_DOUBLE_EQ(options.wave.volts, 3.2);
  EXPECT_DOUBLE_EQ(options.wave.amplitude, 12.0);
  EXPECT_DOUBLE_EQ(options.wave.period, 20.0);
  EXPECT_DOUBLE_EQ(options.rate, 4.0);
  EXPECT_EQ(options.bad_every, 0u);
  EXPECT_FALSE(options.control);
}

// The values differ from the defaults, such as rate 96 against 4, so an option that was accepted
// but ignored would show. "-1.5" must be read as a value despite its leading dash.
TEST(BoardOptions, ReadsEveryOption)
{
  BoardOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--print-path", "--wave", "sine", "--volts", "-1.5", "--amplitude", "30",
                     "--period", "0.5", "--rate", "96", "--bad-every", "3", "--raw", "1B 10",
                     "--unplug-after", "2", "--duration", "9.5", "--control", "--log", "f.log",
                     "--link", "/tmp/by-id/board"},
                    options, error))
      << error;
  EXPECT_TRUE(options.print_path);
  EXPECT_EQ(options.wave.wave, Wave::kSine);
  EXPECT_DOUBLE_EQ(options.wave.volts, -1.5);
  EXPECT_DOUBLE_EQ(options.wave.amplitude, 30.0);
  EXPECT_DOUBLE_EQ(options.wave.period, 0.5);
  EXPECT_DOUBLE_EQ(options.rate, 96.0);
  EXPECT_EQ(options.bad_every, 3u);
  EXPECT_EQ(options.raw, (std::vector<std::uint8_t>{0x1B, 0x10}));
  // An unset value reads as -1 and fails the comparison.
  EXPECT_DOUBLE_EQ(options.unplug_after.value_or(-1), 2.0);
  EXPECT_DOUBLE_EQ(options.duration.value_or(-1), 9.5);
  EXPECT_TRUE(options.control);
  EXPECT_EQ(options.log_path, "f.log");
  EXPECT_EQ(options.link_path, "/tmp/by-id/board");
}

// Rows with a bad value otherwise hold a complete command line, so the refusal can only come from
// that value. For a missing partner the error names the absent option: a prefix alone must yield
// "--com". An empty line must yield "--print-path".
TEST(BoardOptions, RejectsBadCommandLinesNamingTheOption)
{
  struct Case {
    std::vector<const char*> arguments;
    const char* named;
  };
  // The rate limit is closed in from both sides: 96 is accepted in the test above, 96.5 is refused
  // here.
  const Case cases[] = {
      {{"--print-path", "--rate", "96.5"}, "--rate"},
      {{"--print-path", "--rate", "-1"}, "--rate"},
      {{"--print-path", "--rate", "fast"}, "--rate"},
      {{"--print-path", "--rate"}, "--rate"},
      {{"--print-path", "--wave", "square"}, "--wave"},
      {{"--print-path", "--volts", "3V"}, "--volts"},
      {{"--print-path", "--volts", "nan"}, "--volts"},
      {{"--print-path", "--period", "0"}, "--period"},
      {{"--print-path", "--bad-every", "0"}, "--bad-every"},
      {{"--print-path", "--raw", "1B 1"}, "--raw"},
      {{"--print-path", "--duration", "-2"}, "--duration"},
      {{"--wineprefix", "/p", "--com", "0"}, "--com"},
      {{"--wineprefix", "/p", "--com", "257"}, "--com"},
      {{"--print-path", "--colour"}, "--colour"},
      {{"--print-path", "--link"}, "--link"},
      {{"--print-path", "--link", ""}, "--link"},
      {{"--print-path", "--com", "3"}, "--print-path"},
      {{"--wineprefix", "/p"}, "--com"},
      {{"--com", "3"}, "--wineprefix"},
      {{}, "--print-path"},
  };
  for (const Case& c : cases) {
    BoardOptions options;
    std::string error;
    EXPECT_FALSE(Parse(c.arguments, options, error)) << c.named;
    // Looks for the option's name anywhere in the message, so the wording around it may change
    // freely.
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace board
