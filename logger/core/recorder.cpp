#include "logger/core/recorder.h"

#include "logger/core/csv_format.h"

namespace tavrin_log {

Recorder::Recorder(RunClock& clock, CsvLog* log, std::vector<RecordSink*> sinks,
                   std::function<void(const std::string&)> on_write_error)
    : clock_(clock),
      log_(log),
      sinks_(std::move(sinks)),
      on_write_error_(std::move(on_write_error)) {}

void Recorder::Record(std::vector<tavrin_log::Record>& records) {
  if (records.empty()) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  rows_.clear();
  for (tavrin_log::Record& record : records) {
    record.time_ms = clock_.Stamp();
    if (log_ != nullptr) AppendCsvRow(record, rows_);
  }
  std::string error;
  if (log_ != nullptr && !write_failed_ && !log_->Append(rows_, error)) {
    write_failed_ = true;
    on_write_error_(error);
  }
  for (const tavrin_log::Record& record : records) {
    for (RecordSink* sink : sinks_) sink->OnRecord(record);
  }
}

void Recorder::Record(tavrin_log::Record record) {
  std::vector<tavrin_log::Record> one{std::move(record)};
  Record(one);
}

}  // namespace tavrin_log
