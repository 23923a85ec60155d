// The two clocks the logger reads: the wall clock for the rows' times, and a
// steady clock for how much time has passed. Tests give their own.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavrin_log {

class TimeSource {
 public:
  // Milliseconds since the Unix epoch (UTC), as the system clock says.
  virtual std::int64_t WallMs() = 0;
  // Milliseconds from an arbitrary start; never goes backwards.
  virtual std::int64_t SteadyMs() = 0;

 protected:
  ~TimeSource() = default;
};

class SystemTimeSource : public TimeSource {
 public:
  // wall_offset_ms moves the wall clock: tests cross an hour without waiting for it.
  explicit SystemTimeSource(std::int64_t wall_offset_ms = 0) : wall_offset_ms_(wall_offset_ms) {}

  std::int64_t WallMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           wall_offset_ms_;
  }
  std::int64_t SteadyMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  std::int64_t wall_offset_ms_;
};

}  // namespace tavrin_log
