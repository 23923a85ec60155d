// The rows' times: the wall clock whenever it is at or after the last row's
// time. When the system clock is stepped back, the times go on from the last
// row's time at the pace of the steady clock until the wall clock is there
// again, so the gaps between rows stay true; a step forward is taken as it comes.
#pragma once

#include <cstdint>

#include "logger/core/time_source.h"

namespace tavrin_log {

class RunClock {
 public:
  explicit RunClock(TimeSource& source) : source_(source) {}

  // The time of a row made now. Not synchronised: the recorder calls it under its lock.
  std::int64_t Stamp();

 private:
  std::int64_t Take(std::int64_t time_ms, std::int64_t steady_ms);

  TimeSource& source_;
  bool stamped_ = false;
  std::int64_t last_ms_ = 0;
  std::int64_t last_steady_ms_ = 0;
};

}  // namespace tavrin_log
