#include "logger/core/run_clock.h"

#include <algorithm>

namespace tavrin_log {

std::int64_t RunClock::Stamp() {
  const std::int64_t wall_ms = source_.WallMs();
  const std::int64_t steady_ms = source_.SteadyMs();
  const std::int64_t time_ms =
      stamped_ ? std::max(wall_ms, last_ms_ + (steady_ms - last_steady_ms_)) : wall_ms;
  stamped_ = true;
  last_ms_ = time_ms;
  last_steady_ms_ = steady_ms;
  return time_ms;
}

}  // namespace tavrin_log
