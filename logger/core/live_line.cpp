#include "logger/core/live_line.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "logger/core/console.h"
#include "logger/core/reading_text.h"
#include "logger/core/utc_time.h"

namespace tavrin_log {
namespace {

// The parts that every line keeps, before the ones dropped as the width shrinks.
constexpr std::size_t kKeptParts = 4;

std::string Format(const char* format, const std::string& text) {
  char out[64];
  std::snprintf(out, sizeof out, format, text.c_str());
  return out;
}

std::string Count(const char* format, std::uint64_t count) {
  char out[64];
  std::snprintf(out, sizeof out, format, static_cast<unsigned long long>(count));
  return out;
}

const char* StateText(const BoardState& board) {
  if (board.up) return "up";
  return board.lost ? "port lost" : "stopped";
}

// " ALARM LOW since 14:35:00 UTC at 10.400 V", marked to be shown in red; empty
// while the board is in no alarm.
std::string AlarmText(const BoardState& board) {
  if (board.alarm == AlarmLevel::None) return std::string();
  std::string text(1, kAlarmMark);
  text += board.alarm == AlarmLevel::Low ? "  ALARM LOW since " : "  ALARM HIGH since ";
  const std::string time = FormatUtcTime(board.alarm_record.time_ms);  // ...T14:35:00.123Z
  text += time.substr(11, 8) + " UTC at " + VoltsText(board.alarm_record) + " V";
  return text;
}

// In the order they are shown; the first kKeptParts are never dropped.
std::vector<std::string> Parts(const BoardState& board) {
  const bool has = board.has_reading;
  const auto shown = [has](const std::string& text) { return has ? text : "--"; };
  return {
      board.port.size() >= 24 ? board.port : Format("%-24s", board.port),
      Format("%9s V", shown(VoltsText(board.last_reading))),
      Format("%-7s", shown(RangeName(board.last_reading.range_code))),
      Format("%-9s", StateText(board)),
      Format("min %9s", shown(VoltsText(board.min_millivolts, false))),
      Format("max %9s", shown(VoltsText(board.max_millivolts, false))),
      Format("mean %9s", shown(MeanVoltsText(board.mean_millivolts()))),
      Count("frames %8llu", board.readings),
      Count("checksum errors %4llu", board.checksum_errors),
  };
}

// At most columns cells (the alarm's mark takes none), never cut through a
// UTF-8 sequence (a port name may hold one).
void CutToWidth(std::string& line, std::size_t columns) {
  std::size_t size = columns + (line.find(kAlarmMark) < columns ? 1 : 0);
  if (line.size() <= size) return;
  while (size > 0 && (static_cast<unsigned char>(line[size]) & 0xC0) == 0x80) --size;
  line.resize(size);
}

}  // namespace

std::string LiveLine(const BoardState& board, std::size_t columns) {
  const std::vector<std::string> parts = Parts(board);
  std::string line = parts[0];
  for (std::size_t i = 1; i < kKeptParts; ++i) line += ' ' + parts[i];
  // The alarm comes last (red from its mark to the line's end), and before the
  // figures in the width: they give way to it.
  const std::string alarm = AlarmText(board);
  const std::size_t alarm_width = alarm.empty() ? 0 : alarm.size() - 1;
  std::size_t room = SIZE_MAX;
  if (columns != 0) room = columns > alarm_width ? columns - alarm_width : 0;
  for (std::size_t i = kKeptParts; i < parts.size(); ++i) {
    if (line.size() + 1 + parts[i].size() > room) break;
    line += ' ' + parts[i];
  }
  line += alarm;
  if (columns != 0) CutToWidth(line, columns);
  return line;
}

}  // namespace tavrin_log
