#include "logger/core/live_line.h"

#include <gtest/gtest.h>

namespace tavrin_log {
namespace {

BoardState Board(const std::string& port) {
  BoardState board;
  board.port = port;
  board.up = true;
  board.has_reading = true;
  board.last_reading.millivolts = -12345;
  board.last_reading.range_code = 20;
  board.frames = 7;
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

}  // namespace
}  // namespace tavrin_log
