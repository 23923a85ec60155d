// Where the records of every board meet: stamped with the run's clock under one
// lock, written to the CSV log (the rows of one batch in one append) and handed
// to every sink, so the file, the sinks and the times agree on one order.
// One board writes at a time; a board that finds another writing leaves its rows
// to that one's next append and goes back to its port, instead of waiting on the
// lock while the disk takes the other's rows.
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
  // Appends the records' rows in one write and hands the records to the sinks;
  // only the writing board calls it, outside the lock.
  void Deliver(const tavrin_log::Record* records, std::size_t count);

  std::mutex mutex_;
  bool writing_ = false;  // a board is in Deliver
  // What boards left to the writing one, in their order; reused, so that a
  // steady stream costs no allocation.
  RecordBatch pending_;
  // The writer's own, outside the lock.
  RecordBatch in_flight_;
  std::string rows_;
  bool write_failed_ = false;  // the writer's alone
};

}  // namespace tavrin_log
