// Where the records of every board meet: stamped with the run's clock, written
// to the CSV log (the rows of one batch in one append) and handed to every sink,
// all under one lock, so the file, the sinks and the times agree on one order.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "logger/core/csv_log.h"
#include "logger/core/record.h"
#include "logger/core/record_batch.h"
#include "logger/core/run_clock.h"

namespace tavrin_log {

class Recorder {
 public:
  // log may be null (no file); on_write_error is told once when the file
  // refuses a write, with the message.
  Recorder(RunClock& clock, CsvLog* log, std::vector<RecordSink*> sinks,
           std::function<void(const std::string&)> on_write_error);

  // Stamps the records and records them, in their order. Thread-safe.
  void Record(tavrin_log::Record* records, std::size_t count);
  void Record(RecordBatch& batch) { Record(batch.data(), batch.size()); }
  void Record(tavrin_log::Record record) { Record(&record, 1); }

 private:
  RunClock& clock_;
  CsvLog* log_;
  std::vector<RecordSink*> sinks_;
  std::function<void(const std::string&)> on_write_error_;
  std::mutex mutex_;
  std::string rows_;  // reused, so a batch costs no allocation
  bool write_failed_ = false;
};

}  // namespace tavrin_log
