#include "logger/core/live_line.h"

#include <gtest/gtest.h>

#include <utility>

#include "logger/core/console.h"

namespace tavrin_log {
namespace {

BoardState Board(const std::string& port) {
  BoardState board;
  board.port = port;
  board.up = true;
  board.has_reading = true;
  board.last_reading.millivolts = -12345;
  board.last_reading.range_code = 20;
  board.readings = 7;
  return board;
}

TEST(LiveLine, AnUnknownWidthKeepsTheWholeLine) {
  const std::string line = LiveLine(Board("/dev/ttyUSB0"), 0);
  EXPECT_EQ(line.rfind("/dev/ttyUSB0 ", 0), 0u);
  for (const char* part : {"-12.345 V 0-40V", " up ", "min", "max", "mean", "frames        7",
                           "checksum errors    0"})
    EXPECT_NE(line.find(part), std::string::npos) << part;
}

TEST(LiveLine, ALongNameIsCutAtTheEdgeButNeverInsideACharacter) {
  // 30 bytes of ASCII, then two-byte characters across the edge at 31.
  const std::string port = "/dev/serial/by-id/usb-Metering" + std::string("\xC3\xA9\xC3\xA9");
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
