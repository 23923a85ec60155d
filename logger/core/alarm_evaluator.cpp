/*
 * Steps a small state machine through a batch's readings and slips the records it yields in behind
 * each one. Check first tries to clear a raised alarm, then times how long readings have stayed
 * beyond one limit. That state outlives a batch, so batches must come in the order read.
 */
#include "logger/core/alarm_evaluator.h"

#include <algorithm>

namespace tavrin_log {
namespace {

RecordKind AlarmKind(AlarmLevel level) {
  return level == AlarmLevel::Low ? RecordKind::AlarmLow : RecordKind::AlarmHigh;
}

}  // namespace

void AlarmEvaluator::Apply(RecordBatch& batch, std::int64_t now_ms) {
  if (!limits_.any()) return;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].kind != RecordKind::Reading) continue;
    const Events events = Check(batch[i].millivolts, now_ms);
    for (int e = 0; e < events.count; ++e) {
      // Rare: the event is added at the end and moved up behind its reading.
      Record& added = batch.Add();
      added = batch.data()[i];  // the reading's, looked up after Add may have moved it
      added.kind = events.kinds[e];
      Record* records = batch.data();
      std::rotate(records + i + 1 + e, records + batch.size() - 1, records + batch.size());
    }
    i += static_cast<std::size_t>(events.count);
  }
}

AlarmEvaluator::Events AlarmEvaluator::Check(std::int32_t millivolts, std::int64_t now_ms) {
  Events events;
  if (level_ != AlarmLevel::None) {
    if (!BackInside(millivolts)) return events;
    level_ = AlarmLevel::None;
    events.kinds[events.count++] = RecordKind::AlarmClear;
  }
  // A clear falls through to here: with limits 1000 and 5000 and no hold, a jump from 500 to 6000
  // yields AlarmClear, then AlarmHigh.
  const AlarmLevel beyond = Beyond(millivolts);
  if (beyond != pending_) pending_since_ms_ = now_ms;
  pending_ = beyond;
  // Readings of one batch share now_ms, so a hold above 0 that starts in it can only run out in a
  // later batch.
  if (beyond != AlarmLevel::None && now_ms - pending_since_ms_ >= limits_.hold_ms) {
    level_ = beyond;
    pending_ = AlarmLevel::None;
    events.kinds[events.count++] = AlarmKind(beyond);
  }
  return events;
}

AlarmLevel AlarmEvaluator::Beyond(std::int32_t millivolts) const {
  if (limits_.low_mv && millivolts < *limits_.low_mv) return AlarmLevel::Low;
  if (limits_.high_mv && millivolts > *limits_.high_mv) return AlarmLevel::High;
  return AlarmLevel::None;
}

// Called only while an alarm is raised, so that alarm's limit is set. Low 3000 with hysteresis 50
// clears at 3050.
bool AlarmEvaluator::BackInside(std::int32_t millivolts) const {
  if (level_ == AlarmLevel::Low)
    return millivolts >= static_cast<std::int64_t>(*limits_.low_mv) + limits_.hysteresis_mv;
  return millivolts <= static_cast<std::int64_t>(*limits_.high_mv) - limits_.hysteresis_mv;
}

}  // namespace tavrin_log
