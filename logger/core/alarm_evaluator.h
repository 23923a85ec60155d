// One board's alarms, judged on every reading in the board's own thread: a
// reading beyond a limit for the hold time raises that limit's alarm; one back
// inside it by the hysteresis clears it. The events go into the board's records
// right after the reading that made them, carrying its volts and range.
#pragma once

#include <cstdint>

#include "logger/core/alarm_limits.h"
#include "logger/core/record_batch.h"

namespace tavrin_log {

class AlarmEvaluator {
 public:
  explicit AlarmEvaluator(AlarmLimits limits) : limits_(limits) {}

  // Adds the alarm events of the batch's readings, each after its reading; now_ms
  // is when the batch was read, on a clock that never steps back.
  void Apply(RecordBatch& batch, std::int64_t now_ms);

  // The readings stopped: a hold under way starts again with the next one. A
  // raised alarm stays until a reading clears it.
  void OnPortLost() { pending_ = AlarmLevel::None; }

  AlarmLevel level() const { return level_; }

 private:
  // The events one reading makes, in order: at most a clear and a new alarm.
  struct Events {
    int count = 0;
    RecordKind kinds[2];
  };
  Events Check(std::int32_t millivolts, std::int64_t now_ms);
  AlarmLevel Beyond(std::int32_t millivolts) const;
  bool BackInside(std::int32_t millivolts) const;

  const AlarmLimits limits_;
  AlarmLevel level_ = AlarmLevel::None;
  AlarmLevel pending_ = AlarmLevel::None;  // beyond this limit since pending_since_ms_
  std::int64_t pending_since_ms_ = 0;
};

}  // namespace tavrin_log
