/*
 * Checks the text line that LiveLine makes from one BoardState and a width in columns, where 0
 * stands for an unknown width. The tests start from the same sample board, change what they are
 * about and compare all or part of the line. An alarm stands at the end, behind a \x01 byte that
 * fills no column, so a line with an alarm may hold one byte more than the width.
 */
#include "logger/core/live_line.h"

#include <gtest/gtest.h>

#include <utility>

#include "logger/core/console.h"

namespace tavrin_log {
namespace {

// Four readings from -12.345 V to 3.200 V, their mean -1.23425 V, and three
// checksum errors.
BoardState Board(const std::string& port) {
  BoardState board;
  board.port = port;
  board.up = true;
  board.has_reading = true;
  board.last_reading.millivolts = -12345;
  board.last_reading.range_code = 20;
  board.min_millivolts = -12345;
  board.max_millivolts = 3200;
  board.sum_millivolts = -4937;
  board.readings = 4;
  board.checksum_errors = 3;
  return board;
}

TEST(LiveLine, AnUnknownWidthKeepsTheWholeLine) {
  EXPECT_EQ(LiveLine(Board("/dev/ttyUSB0"), 0),
            "/dev/ttyUSB0               -12.345 V 0-40V   up        min   -12.345 max     3.200 "
            "mean    -1.234 frames        4 checksum errors    3");
}

TEST(LiveLine, AReadingShowsTheBoardsSignEvenOnANegativeZero) {
  const struct {
    std::int32_t millivolts;
    // The sign is a field of its own because an integer 0 cannot carry one: 0 with true must print
    // -0.000, and 0 with false 0.000.
    bool negative;
    std::string volts;
  } cases[] = {{0, true, "-0.000"}, {0, false, "0.000"}, {-1, true, "-0.001"}, {40000, false, "40.000"}};
  for (const auto& c : cases) {
    BoardState board = Board("COM5");
    board.last_reading.millivolts = c.millivolts;
    board.last_reading.negative = c.negative;
    board.alarm = AlarmLevel::High;
    board.alarm_record = board.last_reading;
    const std::string line = LiveLine(board, 0);
    SCOPED_TRACE(line);
    // The voltage is right-aligned in 9 characters from offset 25, with " V" after it: -0.000 has
    // 6 characters, so 3 spaces precede it.
    EXPECT_EQ(line.substr(25, 11), std::string(9 - c.volts.size(), ' ') + c.volts + " V");
    const std::string alarm_end = " at " + c.volts + " V";
    EXPECT_EQ(line.substr(line.size() - alarm_end.size()), alarm_end);
  }
}

TEST(LiveLine, ALongNameIsCutAtTheEdgeButNeverInsideACharacter) {
  // 30 bytes of ASCII, then two-byte characters across the edge at 31.
  const std::string port = "/dev/serial/by-id/usb-Metering" + std::string("\xC3\xA9\xC3\xA9");
  // A cut at 31 would keep only the first byte of a two-byte character, so the line ends at 30; at
  // 32 that character fits whole.
  const std::string line = LiveLine(Board(port), 31);
  EXPECT_EQ(line, port.substr(0, 30));
  EXPECT_EQ(LiveLine(Board(port), 32), port.substr(0, 32));
}

TEST(LiveLine, TheFiguresGiveWayToAnAlarm) {
  BoardState board = Board("COM5");
  board.alarm = AlarmLevel::Low;
  board.alarm_record.time_ms = 3600 * 1000;
  board.alarm_record.millivolts = 10400;
  const std::string alarm = "\x01  ALARM LOW since 01:00:00 UTC at 10.400 V";
  // (columns, the figures shown between the state and the alarm)
  const std::pair<std::size_t, const char*> cases[] = {
      {0, "checksum errors"}, {200, "checksum errors"}, {110, "min"}, {96, ""}};
  for (const auto& [columns, last_figure] : cases) {
    const std::string line = LiveLine(board, columns);
    SCOPED_TRACE(line);
    // Stops on a line shorter than the alarm, since the unsigned subtraction below would wrap.
    ASSERT_GE(line.size(), alarm.size());
    EXPECT_EQ(line.substr(line.size() - alarm.size()), alarm);
    if (columns != 0) { EXPECT_LE(line.size() - 1, columns); }
    if (*last_figure != 0) { EXPECT_NE(line.find(last_figure), std::string::npos); }
    if (columns == 96) { EXPECT_EQ(line.find("min"), std::string::npos); }
  }
  // Narrower than that, the alarm itself is cut at the edge.
  const std::string narrow = LiveLine(board, 80);
  EXPECT_EQ(narrow.size(), 81u);
  EXPECT_NE(narrow.find("\x01  ALARM LOW"), std::string::npos);
}

}  // namespace
}  // namespace tavrin_log
