// The alarm options of a recording run (--low, --high, --hysteresis, --hold,
// --on-alarm, --stop-on-alarm) and the limits they give each board.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "logger/core/alarm_limits.h"

namespace tavrin_log {

struct AlarmOptions {
  // "[PORT=]VOLTS" as given, in order.
  std::vector<std::string> low;
  std::vector<std::string> high;
  double hysteresis_volts = 0.050;
  double hold_seconds = 0;
  std::string on_alarm;  // empty: no command
  bool stop_on_alarm = false;
  // Settled after parsing: the limits of each port of the run, in its order.
  std::vector<PortLimits> limits;
};

void AddAlarmOptions(CLI::App& app, AlarmOptions& options);

// Settles options.limits for the run's ports; a limit for another port, a value
// that is no number of volts or a low limit not below the high one is a usage
// error (CLI::ValidationError).
void ResolveAlarmLimits(const std::vector<std::string>& ports, AlarmOptions& options);

}  // namespace tavrin_log
