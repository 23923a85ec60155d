// Where the records of every board meet. A board only stamps its records with
// the run's clock and hands them over, under one short lock; one writer thread
// takes everything handed over since its last write, writes it to the file in
// one append, then gives it to every sink. The file, the sinks and the times
// agree on one order, the order of stamping, and no board ever waits on the disk.
//
// The hand-over is bounded: a read whose records do not fit while the disk is
// behind is dropped whole and counted, and as soon as there is room again an
// overrun record per board says how many of its records were lost.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logger/core/record.h"
#include "logger/core/record_batch.h"
#include "logger/core/record_file.h"
#include "logger/core/run_clock.h"

namespace tavrin_log {

// About ten seconds of 64 boards at the full rate.
constexpr std::size_t kHandOverCapacity = 65536;
// The least time between two takes of the writer: what a row may wait for
// others to join it in one write.
constexpr std::chrono::microseconds kWriteSpacing{1000};

class Recorder {
 public:
  struct Settings {
    std::chrono::milliseconds sync_interval{1000};
    std::size_t capacity = kHandOverCapacity;
  };

  // file may be null (no file); on_write_error is told once when the file
  // refuses a write or a sync, with the message. The writer starts at once.
  Recorder(RunClock& clock, RecordFile* file, std::vector<RecordSink*> sinks,
           std::function<void(const std::string&)> on_write_error, Settings settings);
  Recorder(RunClock& clock, RecordFile* file, std::vector<RecordSink*> sinks,
           std::function<void(const std::string&)> on_write_error)
      : Recorder(clock, file, std::move(sinks), std::move(on_write_error), Settings{}) {}
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder() { Finish(); }

  // Stamps the records and hands them over, in their order; returns without
  // waiting for the file. Thread-safe.
  void Record(tavrin_log::Record* records, std::size_t count);
  void Record(RecordBatch& batch) { Record(batch.data(), batch.size()); }
  void Record(tavrin_log::Record record) { Record(&record, 1); }

  // Hands over records whose times the caller set (never earlier than the
  // last record's: such a time is raised to it). Thread-safe.
  void RecordTimed(const tavrin_log::Record* records, std::size_t count);

  // Writes and syncs all that was handed over, and ends the writer; what is
  // handed over after that is dropped.
  void Finish();

 private:
  struct Dropped {
    std::string port;
    std::uint32_t count = 0;
  };

  // Under the lock: room for count more records, or the read counted as dropped.
  bool MakeRoom(const tavrin_log::Record& first, std::size_t count);
  void HandOverOverruns();
  void WakeWriter(std::unique_lock<std::mutex>& lock);

  void RunWriter();
  // Waits until there is something to write or the file is due a sync; false at the end.
  bool TakeNext(std::unique_lock<std::mutex>& lock);
  void Deliver();
  void SyncFile();
  void Fail(const std::string& error);

  RunClock& clock_;
  RecordFile* file_;
  std::vector<RecordSink*> sinks_;
  std::function<void(const std::string&)> on_write_error_;
  const Settings settings_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool writer_waiting_ = false;
  bool finishing_ = false;
  // Handed over and not yet taken, in stamping order; reused, so that a steady
  // stream costs no allocation.
  RecordBatch pending_;
  std::vector<Dropped> dropped_;

  // The writer's own, outside the lock.
  RecordBatch in_flight_;
  bool write_failed_ = false;
  bool unsynced_ = false;  // written since the last sync
  std::chrono::steady_clock::time_point last_take_;
  bool busy_ = false;  // rows came within a spacing of the last take
  std::chrono::steady_clock::time_point next_sync_;
  std::thread writer_;
};

}  // namespace tavrin_log
