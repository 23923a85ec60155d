/*
 * Sums the readings of one clock interval and puts a single mean record in the caller's batch once
 * the clock has left it. Take closes an ended interval before it adds anything, so that mean
 * stands ahead of the new batch's events. CloseEnded does the same without a batch. A count_ of
 * zero means that nothing is open.
 */
#include "logger/core/reading_averager.h"

#include <utility>

namespace tavrin_log {

ReadingAverager::ReadingAverager(std::string port, std::int64_t interval_ms, TimeSource& clock)
    : port_(std::move(port)), interval_ms_(interval_ms), clock_(clock) {}

void ReadingAverager::Take(const RecordBatch& batch, RecordBatch& out) {
  const std::int64_t now = IntervalOfNow();
  // A clock stepped back also ends the interval: its readings are never mixed.
  if (count_ > 0 && now != interval_) CloseNow(out);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const Record& record = batch[i];
    if (record.kind != RecordKind::Reading) {
      out.Add() = record;
      continue;
    }
    interval_ = now;
    sum_millivolts_ += record.millivolts;
    ++count_;
    if (record.negative) ++negative_count_;
    last_range_code_ = record.range_code;
  }
}

void ReadingAverager::CloseEnded(RecordBatch& out) {
  if (count_ > 0 && IntervalOfNow() != interval_) CloseNow(out);
}

void ReadingAverager::CloseNow(RecordBatch& out) {
  if (count_ == 0) return;
  Record& mean = out.Add();
  mean.port = port_;
  mean.millivolts = MeanMillivolts(sum_millivolts_, count_);
  // A sum of -1 over 3 readings rounds to 0, so the minus survives only in this flag.
  mean.negative = sum_millivolts_ < 0 || negative_count_ == count_;
  mean.range_code = last_range_code_;
  mean.interval_start_ms = interval_ * interval_ms_;
  sum_millivolts_ = 0;
  count_ = 0;
  negative_count_ = 0;
}

std::int64_t ReadingAverager::IntervalOfNow() {
  const std::int64_t wall_ms = clock_.WallMs();
  // Rounded down also before 1970, so that every interval has the same length.
  return wall_ms / interval_ms_ - (wall_ms % interval_ms_ < 0 ? 1 : 0);
}

std::int32_t MeanMillivolts(std::int64_t sum, std::int64_t count) {
  const std::int64_t half = count / 2;
  // Division truncates, so half is added to the magnitude first: 5 over 2 gives 6 / 2 = 3, and -5
  // gives -3. count must not be zero.
  return static_cast<std::int32_t>(sum >= 0 ? (sum + half) / count : -((half - sum) / count));
}

}  // namespace tavrin_log
