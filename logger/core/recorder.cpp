#include "logger/core/recorder.h"

#include <utility>

#include "logger/core/csv_format.h"

namespace tavrin_log {

Recorder::Recorder(RunClock& clock, CsvLog* log, std::vector<RecordSink*> sinks,
                   std::function<void(const std::string&)> on_write_error)
    : clock_(clock),
      log_(log),
      sinks_(std::move(sinks)),
      on_write_error_(std::move(on_write_error)) {}

void Recorder::Record(tavrin_log::Record* records, std::size_t count) {
  if (count == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < count; ++i) records[i].time_ms = clock_.Stamp();
  if (writing_) {
    for (std::size_t i = 0; i < count; ++i) pending_.Add() = records[i];
    return;
  }
  writing_ = true;
  lock.unlock();
  Deliver(records, count);
  lock.lock();
  // Whatever other boards left meanwhile goes out before this board lets go.
  while (!pending_.empty()) {
    std::swap(pending_, in_flight_);
    pending_.Clear();
    lock.unlock();
    Deliver(in_flight_.data(), in_flight_.size());
    lock.lock();
  }
  writing_ = false;
}

void Recorder::Deliver(const tavrin_log::Record* records, std::size_t count) {
  if (log_ != nullptr && !write_failed_) {
    rows_.clear();
    for (std::size_t i = 0; i < count; ++i) AppendCsvRow(records[i], rows_);
    std::string error;
    if (!log_->Append(rows_, error)) {
      write_failed_ = true;
      on_write_error_(error);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (RecordSink* sink : sinks_) sink->OnRecord(records[i]);
  }
}

}  // namespace tavrin_log
