#include "logger/core/run_clock.h"

namespace tavrin_log {

std::int64_t RunClock::Stamp() {
  const std::int64_t wall_ms = source_.WallMs();
  const std::int64_t steady_ms = source_.SteadyMs();
  // Only a wall clock behind the last row is bridged: taking the later of the
  // two clocks always would follow whichever runs faster, and drift ahead.
  if (!stamped_ || wall_ms >= last_ms_) return Take(wall_ms, steady_ms);
  return Take(last_ms_ + (steady_ms - last_steady_ms_), steady_ms);
}

std::int64_t RunClock::Take(std::int64_t time_ms, std::int64_t steady_ms) {
  stamped_ = true;
  last_ms_ = time_ms;
  last_steady_ms_ = steady_ms;
  return time_ms;
}

}  // namespace tavrin_log
