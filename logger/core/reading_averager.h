// --every: one reading per interval in place of a board's readings, the mean of
// the interval's readings with the range of its last one. The intervals are
// aligned on the wall clock (an interval of 1 s runs from one whole UTC second
// to the next); a reading belongs to the interval in which its bytes were read.
// Events pass through at once, in their place. An interval without a reading
// gives no row. A mean is written "-0.000" when it rounds to zero from below, or
// when every reading was the board's negative zero.
#pragma once

#include <cstdint>
#include <string>

#include "logger/core/record_batch.h"
#include "logger/core/time_source.h"

namespace tavrin_log {

class ReadingAverager {
 public:
  ReadingAverager(std::string port, std::int64_t interval_ms, TimeSource& clock);

  // Adds to out the batch's events in their order and takes its readings into
  // the interval of now; an interval that has ended gives its mean first.
  void Take(const RecordBatch& batch, RecordBatch& out);

  // Adds to out the mean of an interval that has ended, if it had readings.
  void CloseEnded(RecordBatch& out);

  // Whether an interval has readings whose mean is still to come.
  bool HasOpenInterval() const { return count_ > 0; }

  // Adds to out the mean of the interval so far, ended or not: the port was
  // lost or the run ends, and no reading may be left behind.
  void CloseNow(RecordBatch& out);

 private:
  // The interval the wall clock is in now.
  std::int64_t IntervalOfNow();

  std::string port_;
  std::int64_t interval_ms_;
  TimeSource& clock_;
  std::int64_t interval_ = 0;  // the one being summed, while count_ > 0
  std::int64_t sum_millivolts_ = 0;
  std::int64_t count_ = 0;
  std::int64_t negative_count_ = 0;  // readings the board sent with a minus sign
  std::uint8_t last_range_code_ = 0;
};

// The mean of count millivolt readings summing to sum, rounded to the nearest
// millivolt, a half away from zero.
std::int32_t MeanMillivolts(std::int64_t sum, std::int64_t count);

}  // namespace tavrin_log
