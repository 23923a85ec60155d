// A board's alarm limits, and which of them a board is beyond.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin_log {

// One board's limits, in the board's own unit: signed millivolts.
struct AlarmLimits {
  std::optional<std::int32_t> low_mv;   // an alarm below it
  std::optional<std::int32_t> high_mv;  // an alarm above it
  std::int32_t hysteresis_mv = 50;      // how far back inside a limit clears its alarm
  std::int64_t hold_ms = 0;             // how long beyond a limit before the alarm is raised

  bool any() const { return low_mv.has_value() || high_mv.has_value(); }
};

// A port's limits, as the run's options gave them.
struct PortLimits {
  std::string port;
  AlarmLimits limits;
};

// The limits of port; null for a port the list does not hold.
inline const AlarmLimits* FindLimits(const std::vector<PortLimits>& list, const std::string& port) {
  for (const PortLimits& entry : list) {
    if (entry.port == port) return &entry.limits;
  }
  return nullptr;
}

enum class AlarmLevel : std::uint8_t { None, Low, High };

}  // namespace tavrin_log
