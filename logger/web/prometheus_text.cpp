#include "logger/web/prometheus_text.h"

#include <cstdio>
#include <functional>

#include "logger/core/utf8_text.h"

namespace tavrin_log {
namespace {

struct Metric {
  const char* name;
  const char* type;
  const char* help;
  // Appends the board's value; false when the board has none yet.
  std::function<bool(const BoardState&, std::string&)> value;
};

// A label value as the format asks: UTF-8, with backslash, double quote and line
// feed escaped.
std::string LabelValue(const std::string& text) {
  std::string out;
  for (const char c : ValidUtf8(text)) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

void AppendVolts(std::int32_t millivolts, std::string& out) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", millivolts / 1000.0);
  out += text;
}

const Metric kMetrics[] = {
    {"tavrin_reading_volts", "gauge", "The board's last reading in volts, signed.",
     [](const BoardState& b, std::string& out) {
       if (!b.has_reading) return false;
       AppendVolts(b.last_reading.millivolts, out);
       return true;
     }},
    {"tavrin_range_code", "gauge",
     "The range code of the board's last reading: 2 for 0-4V, 20 for 0-40V.",
     [](const BoardState& b, std::string& out) {
       if (!b.has_reading) return false;
       out += std::to_string(b.last_reading.range_code);
       return true;
     }},
    {"tavrin_frames_total", "counter", "Measurement frames recorded since the start.",
     [](const BoardState& b, std::string& out) {
       out += std::to_string(b.frames);
       return true;
     }},
    {"tavrin_checksum_errors_total", "counter", "Frames whose checksum did not match.",
     [](const BoardState& b, std::string& out) {
       out += std::to_string(b.checksum_errors);
       return true;
     }},
    {"tavrin_port_up", "gauge", "1 while the board's port is open, 0 while it is lost or stopped.",
     [](const BoardState& b, std::string& out) {
       out += b.up ? "1" : "0";
       return true;
     }},
    {"tavrin_reconnects_total", "counter", "Times the board's port came back after it was lost.",
     [](const BoardState& b, std::string& out) {
       out += std::to_string(b.reconnects);
       return true;
     }},
};

}  // namespace

std::string PrometheusText(const std::vector<BoardState>& boards) {
  std::string out;
  for (const Metric& metric : kMetrics) {
    out += std::string("# HELP ") + metric.name + " " + metric.help + "\n";
    out += std::string("# TYPE ") + metric.name + " " + metric.type + "\n";
    for (const BoardState& board : boards) {
      std::string value;
      if (!metric.value(board, value)) continue;
      out += std::string(metric.name) + "{port=\"" + LabelValue(board.port) + "\"} " + value + "\n";
    }
  }
  return out;
}

}  // namespace tavrin_log
