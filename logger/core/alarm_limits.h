// The alarm options of a recording run (--low, --high, --hysteresis, --hold,
// --on-alarm, --stop-on-alarm) and the limits they give each board.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace tavrin_log {

// One board's limits, in the board's own unit: signed millivolts.
struct AlarmLimits {
  std::optional<std::int32_t> low_mv;   // an alarm below it
  std::optional<std::int32_t> high_mv;  // an alarm above it
  std::int32_t hysteresis_mv = 50;      // how far back inside a limit clears its alarm
  std::int64_t hold_ms = 0;             // how long beyond a limit before the alarm is raised

  bool any() const { return low_mv.has_value() || high_mv.has_value(); }
};

struct AlarmOptions {
  // "[PORT=]VOLTS" as given, in order.
  std::vector<std::string> low;
  std::vector<std::string> high;
  double hysteresis_volts = 0.050;
  double hold_seconds = 0;
  std::string on_alarm;  // empty: no command
  bool stop_on_alarm = false;
  // Settled after parsing: the limits of each port of the run, in its order.
  std::vector<AlarmLimits> limits;
};

void AddAlarmOptions(CLI::App& app, AlarmOptions& options);

// Settles options.limits for the run's ports; a limit for another port, a value
// that is no number of volts or a low limit not below the high one is a usage
// error (CLI::ValidationError).
void ResolveAlarmLimits(const std::vector<std::string>& ports, AlarmOptions& options);

}  // namespace tavrin_log
