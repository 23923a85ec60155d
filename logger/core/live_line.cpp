#include "logger/core/live_line.h"

#include <cstdio>
#include <vector>

#include "logger/core/csv_format.h"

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

std::string Volts(double millivolts) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", millivolts / 1000.0);
  return text;
}

const char* StateText(const BoardState& board) {
  if (board.up) return "up";
  return board.lost ? "port lost" : "stopped";
}

// In the order they are shown; the first kKeptParts are never dropped.
std::vector<std::string> Parts(const BoardState& board) {
  const bool has = board.has_reading;
  const auto volts = [has](double millivolts) { return has ? Volts(millivolts) : "--"; };
  return {
      board.port.size() >= 24 ? board.port : Format("%-24s", board.port),
      Format("%9s V", volts(board.last_reading.millivolts)),
      Format("%-7s", has ? RangeText(board.last_reading.range_code) : "--"),
      Format("%-9s", StateText(board)),
      Format("min %9s", volts(board.min_millivolts)),
      Format("max %9s", volts(board.max_millivolts)),
      Format("mean %9s", volts(board.mean_millivolts())),
      Count("frames %8llu", board.frames),
      Count("checksum errors %4llu", board.checksum_errors),
  };
}

// At most size bytes, never through a UTF-8 sequence (a port name may hold one).
void CutAt(std::string& text, std::size_t size) {
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  text.resize(size);
}

}  // namespace

std::string LiveLine(const BoardState& board, std::size_t columns) {
  const std::vector<std::string> parts = Parts(board);
  std::string line = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t width = line.size() + 1 + parts[i].size();
    if (i >= kKeptParts && columns != 0 && width > columns) break;
    line += ' ';
    line += parts[i];
  }
  if (columns != 0 && line.size() > columns) CutAt(line, columns);
  return line;
}

}  // namespace tavrin_log
