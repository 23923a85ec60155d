/*
 * Gathers records on one side and hands them over in batches on the other, with one mutex around
 * the shared state. Push folds a record into the running statistics and flags its board; Take
 * gives out the flagged boards' states and clears the flags.
 */
#include "logger/mqtt/mqtt_queue.h"

#include "logger/core/utf8_text.h"

namespace tavrin_log {

MqttQueue::MqttQueue(const std::vector<std::string>& ports, std::size_t max_events,
                     bool wake_on_readings)
    : max_events_(max_events), wake_on_readings_(wake_on_readings), changed_(ports.size()) {
  // The records name their board as the file does.
  for (std::size_t i = 0; i < ports.size(); ++i) {
    ports_.push_back(ValidUtf8(ports[i]));
    index_of_port_.emplace(ports_.back(), i);
  }
}

bool MqttQueue::Push(const Record& record) {
  const auto found = index_of_port_.find(record.port);
  if (found == index_of_port_.end()) return false;
  // A checksum error updates its board like a reading, but it takes no place among the events and
  // wakes nobody.
  const bool reading = record.kind == RecordKind::Reading || record.kind == RecordKind::ChecksumError;
  std::lock_guard<std::mutex> lock(mutex_);
  statistics_.OnRecord(record);
  changed_[found->second] = true;
  if (reading) return wake_on_readings_ && record.kind == RecordKind::Reading;
  if (events_.size() < max_events_)
    events_.emplace_back(found->second, record);
  else
    ++lost_events_;
  return true;
}

void MqttQueue::Take(MqttUpdate& update, std::size_t max_events) {
  update.boards.clear();
  update.events.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < changed_.size(); ++i) {
    if (!changed_[i]) continue;
    changed_[i] = false;
    // The flag is set only after OnRecord has seen a record with this same port text, so Find has
    // a board to return.
    update.boards.emplace_back(i, *statistics_.Find(ports_[i]));
  }
  // Events beyond max_events stay queued for the next Take.
  while (!events_.empty() && update.events.size() < max_events) {
    update.events.push_back(std::move(events_.front()));
    events_.pop_front();
  }
  update.lost_events = lost_events_;
  lost_events_ = 0;
}

}  // namespace tavrin_log
