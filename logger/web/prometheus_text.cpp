/*
 * Turns copies of the boards' state, the alarm limits and the MQTT link's status into metrics
 * text. Two tables hold the board metrics, each entry pairing a name and help text with a function
 * that appends the value. PrometheusText walks the tables with the metric in the outer loop and
 * the boards in the inner one, so the samples of one metric stay together under its header. The
 * MQTT figures have no board, so they are built apart, from a table local to their function.
 * Nothing is kept between calls.
 */
#include "logger/web/prometheus_text.h"

#include <functional>

#include "logger/core/reading_text.h"
#include "logger/core/utf8_text.h"

namespace tavrin_log {
namespace {

// A metric with one sample per board. The function may leave a board out by returning false, which
// is not the same as reporting zero.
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
  // Each character is looked at once, so a backslash added here is not escaped again: a"b becomes
  // a\"b. An unescaped quote would end the label early.
  for (const char c : ValidUtf8(text)) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// The table's order is the order of the output; a new entry needs no change in the loop that
// writes it.
const Metric kMetrics[] = {
    {"tavrin_reading_volts", "gauge", "The board's last reading in volts, signed.",
     [](const BoardState& b, std::string& out) {
       if (!b.has_reading) return false;
       // A sample is a number, and a negative zero is zero to the one who reads it.
       AppendMillivolts(b.last_reading.millivolts, false, out);
       return true;
     }},
    {"tavrin_range_code", "gauge",
     "The range code of the board's last reading: 2 for 0-4V, 20 for 0-40V.",
     [](const BoardState& b, std::string& out) {
       if (!b.has_reading) return false;
       // Written as decimal digits: code 20 gives the two characters "20", where appending the
       // number itself would add a single character.
       out += std::to_string(b.last_reading.range_code);
       return true;
     }},
    {"tavrin_frames_total", "counter", "Measurement frames recorded since the start.",
     [](const BoardState& b, std::string& out) {
       out += std::to_string(b.readings);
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
    {"tavrin_rows_dropped_total", "counter",
     "Rows of the board that the file could not keep up with and did not get (its overrun rows).",
     [](const BoardState& b, std::string& out) {
       out += std::to_string(b.dropped);
       return true;
     }},
};

// The metrics with a sample per board and limit kind.
struct KindMetric {
  const char* name;
  const char* help;
  // Appends the board's value for the kind; false when it has none.
  std::function<bool(const BoardState&, const AlarmLimits*, AlarmLevel, std::string&)> value;
};

const KindMetric kKindMetrics[] = {
    {"tavrin_alarm", "1 while the board's alarm of this kind is raised, else 0.",
     [](const BoardState& b, const AlarmLimits*, AlarmLevel kind, std::string& out) {
       // Both kinds get a sample whatever the state: with the high alarm raised, low reads 0 and
       // high reads 1.
       out += b.alarm == kind ? "1" : "0";
       return true;
     }},
    {"tavrin_alarm_limit_volts", "The board's alarm limit of this kind in volts, where one is set.",
     [](const BoardState&, const AlarmLimits* limits, AlarmLevel kind, std::string& out) {
       if (limits == nullptr) return false;
       const std::optional<std::int32_t>& limit =
           kind == AlarmLevel::Low ? limits->low_mv : limits->high_mv;
       // Tests whether a limit is set, not its value, so a limit of 0 mV is still written.
       if (!limit) return false;
       AppendMillivolts(*limit, false, out);
       return true;
     }},
};

void AppendHeader(const char* name, const char* type, const char* help, std::string& out) {
  out += std::string("# HELP ") + name + " " + help + "\n";
  out += std::string("# TYPE ") + name + " " + type + "\n";
}

}  // namespace

std::string PrometheusText(const std::vector<BoardState>& boards,
                           const std::vector<PortLimits>& limits) {
  std::string out;
  // The header comes before any board is looked at, so a metric without samples still shows its
  // HELP and TYPE lines.
  for (const Metric& metric : kMetrics) {
    AppendHeader(metric.name, metric.type, metric.help, out);
    for (const BoardState& board : boards) {
      std::string value;
      // Skips the whole line, since a name and labels with no number after them would not be a
      // sample.
      if (!metric.value(board, value)) continue;
      out += std::string(metric.name) + "{port=\"" + LabelValue(board.port) + "\"} " + value + "\n";
    }
  }
  for (const KindMetric& metric : kKindMetrics) {
    AppendHeader(metric.name, "gauge", metric.help, out);
    for (const BoardState& board : boards) {
      // Null when the board has no limits; the table's functions take that as no limit of either
      // kind.
      const AlarmLimits* board_limits = FindLimits(limits, board.port);
      for (const AlarmLevel kind : {AlarmLevel::Low, AlarmLevel::High}) {
        std::string value;
        if (!metric.value(board, board_limits, kind, value)) continue;
        out += std::string(metric.name) + "{port=\"" + LabelValue(board.port) + "\",kind=\"" +
               (kind == AlarmLevel::Low ? "low" : "high") + "\"} " + value + "\n";
      }
    }
  }
  return out;
}

std::string MqttPrometheusText(const MqttLinkStatus& mqtt) {
  // Built once, as the three samples share it; the space at its end parts the labels from the
  // value.
  const std::string label = "{broker=\"" + LabelValue(mqtt.broker) + "\"} ";
  const struct {
    const char* name;
    const char* type;
    const char* help;
    std::uint64_t value;
  } metrics[] = {
      {"tavrin_mqtt_connected", "gauge", "1 while the logger is connected to its MQTT broker, else 0.",
       mqtt.connected ? 1u : 0u},
      {"tavrin_mqtt_published_total", "counter", "MQTT messages handed to the broker's connection.",
       mqtt.published},
      {"tavrin_mqtt_dropped_total", "counter",
       "Events not published to MQTT: more came than the broker took.", mqtt.dropped},
  };
  std::string out;
  for (const auto& metric : metrics) {
    AppendHeader(metric.name, metric.type, metric.help, out);
    out += metric.name + label + std::to_string(metric.value) + "\n";
  }
  return out;
}

}  // namespace tavrin_log
