#include "logger/core/alarm_options.h"

#include <cmath>
#include <cstdlib>

namespace tavrin_log {
namespace {

// Beyond any board's range by far, and well inside the millivolts' type; the
// hold's seconds have the same bound.
constexpr double kMaxVolts = 1e6;

// A number, finite; its bounds are checked apart so that a message can name them.
bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

std::int32_t Millivolts(double volts) {
  // Rounds, since a decimal fraction in binary can land just under the whole millivolt and a plain
  // cast would lose one. The bound on volts keeps the result within 1,000,000,000, which fits 32
  // bits.
  return static_cast<std::int32_t>(std::lround(volts * 1000.0));
}

// The file writes millivolts: a limit between two of them would be compared
// with readings the file cannot show. (A tolerance for the binary fraction:
// 3.001 is 3000.9999... millivolts.)
bool IsWholeMillivolts(double volts) {
  return std::fabs(volts * 1000.0 - std::round(volts * 1000.0)) < 1e-6;
}

// Empty when text is volts the option takes, else what is wrong with it.
std::string VoltsProblem(const std::string& text, double least) {
  double volts = 0;
  if (!ParseNumber(text, volts)) return "is not a number of volts";
  if (volts < least || volts > kMaxVolts)
    return least < 0 ? "is beyond 1000000 V either way" : "is not from 0 to 1000000 V";
  if (!IsWholeMillivolts(volts))
    return "has more than three decimals: limits are in whole millivolts";
  return std::string();
}

// "[PORT=]VOLTS": the port (empty for every board) and the limit. The last '='
// splits, since a port name may hold one and a number never does.
void ParseLimit(const std::string& option, const std::string& text, std::string& port,
                std::int32_t& millivolts) {
  const std::size_t split = text.rfind('=');
  port = split == std::string::npos ? std::string() : text.substr(0, split);
  const std::string value = split == std::string::npos ? text : text.substr(split + 1);
  if (split != std::string::npos && port.empty())
    throw CLI::ValidationError(option, "'" + text + "' is not [PORT=]VOLTS");
  const std::string problem = VoltsProblem(value, -kMaxVolts);
  if (!problem.empty()) throw CLI::ValidationError(option, "'" + text + "' " + problem);
  millivolts = Millivolts(std::strtod(value.c_str(), nullptr));
}

// Applies the limits of one option to every port: those for all boards first, then
// those naming a port, which win.
void ApplyLimits(const std::string& option, const std::vector<std::string>& given,
                 const std::vector<std::string>& ports, std::vector<PortLimits>& limits,
                 std::optional<std::int32_t> AlarmLimits::*limit) {
  // Two passes make the order on the command line irrelevant between the kinds: "COM3=2" before
  // "1" still leaves COM3 at 2000 and the others at 1000.
  for (const bool named : {false, true}) {
    for (const std::string& text : given) {
      std::string port;
      std::int32_t millivolts = 0;
      ParseLimit(option, text, port, millivolts);
      if (port.empty() == named) continue;
      bool found = false;
      for (std::size_t i = 0; i < ports.size(); ++i) {
        if (named && ports[i] != port) continue;
        // Within one pass a later text overwrites an earlier one for the same port.
        limits[i].limits.*limit = millivolts;
        found = true;
      }
      if (!found) throw CLI::ValidationError(option, "'" + port + "' is not a port of this run");
    }
  }
}

const CLI::Validator kHysteresisVolts(
    [](std::string& text) {
      const std::string problem = VoltsProblem(text, 0);
      return problem.empty() ? problem : "'" + text + "' " + problem;
    },
    "VOLTS");

const CLI::Validator kHoldSeconds(
    [](std::string& text) {
      double seconds = 0;
      if (!ParseNumber(text, seconds) || seconds < 0 || seconds > kMaxVolts)
        return "'" + text + "' is not a number of seconds from 0 to 1000000";
      return std::string();
    },
    "SECONDS");

}  // namespace

void AddAlarmOptions(CLI::App& app, AlarmOptions& options) {
  app.add_option("--low", options.low,
                 "an alarm when a reading goes below VOLTS; with PORT= for that board only "
                 "(it wins), repeatable")
      ->option_text("[PORT=]VOLTS")
      ->allow_extra_args(false);
  app.add_option("--high", options.high,
                 "an alarm when a reading goes above VOLTS; with PORT= for that board only "
                 "(it wins), repeatable")
      ->option_text("[PORT=]VOLTS")
      ->allow_extra_args(false);
  app.add_option("--hysteresis", options.hysteresis_volts,
                 "how far back inside a limit a reading must come to clear its alarm (default 0.050)")
      ->option_text("VOLTS")
      ->check(kHysteresisVolts);
  app.add_option("--hold", options.hold_seconds,
                 "how long the readings must stay beyond a limit before the alarm (default 0)")
      ->option_text("SECONDS")
      ->check(kHoldSeconds);
  app.add_option("--on-alarm", options.on_alarm,
                 "run COMMAND through the shell on alarm-low, alarm-high, alarm-clear, port-lost "
                 "and port-back, with TAVRIN_EVENT, TAVRIN_PORT, TAVRIN_VOLTS, TAVRIN_RANGE and "
                 "TAVRIN_TIME in its environment")
      ->option_text("COMMAND");
  app.add_flag("--stop-on-alarm", options.stop_on_alarm,
               "end the run after the first alarm-low or alarm-high");
}

void ResolveAlarmLimits(const std::vector<std::string>& ports, AlarmOptions& options) {
  AlarmLimits common;
  common.hysteresis_mv = Millivolts(options.hysteresis_volts);
  common.hold_ms = std::llround(options.hold_seconds * 1000.0);
  // Rebuilt from scratch in the order of ports, since ApplyLimits and the check below pair the two
  // lists by index.
  options.limits.clear();
  for (const std::string& port : ports) options.limits.push_back(PortLimits{port, common});
  ApplyLimits("--low", options.low, ports, options.limits, &AlarmLimits::low_mv);
  ApplyLimits("--high", options.high, ports, options.limits, &AlarmLimits::high_mv);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const AlarmLimits& limits = options.limits[i].limits;
    // Equal limits are refused too, and the check waits until both options are applied, as one
    // limit may be common and the other the port's own.
    if (limits.low_mv && limits.high_mv && *limits.low_mv >= *limits.high_mv)
      throw CLI::ValidationError("--low", "the low limit of " + ports[i] +
                                              " is not below its high limit");
  }
}

}  // namespace tavrin_log
