// Where the records of every board meet. A board only stamps its records with
// the run's clock and hands them over, under one short lock, and returns: it
// wakes nobody. One writer thread takes everything handed over on a cadence of
// its own while rows come (and sleeps while none do), writes it to the file in
// one append, and then, once the file has it, gives it to every sink. The file,
// the sinks and the times agree on one order, the order of stamping, and no
// board ever waits on the disk.
//
// The hand-over is bounded: a read whose records do not fit while the disk is
// behind is dropped whole, and an overrun record of its board, stamped at that
// first loss, counts it and every read of the board dropped after it. A board's
// stop always gets in, so that a run stopped while the disk stalls still ends
// with its stop rows.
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
// The writer's cadence while rows come: what a row may wait for others to join
// it in one write. Many boards cost a write and a wake-up a cadence, not one a read.
constexpr std::chrono::milliseconds kWriteCadence{10};
// Cadences that find nothing before the writer sleeps until a record comes: a
// board at the full rate, slower than the cadence by a little, never puts it to sleep.
constexpr int kIdleCadences = 3;
// How long the end of a run waits for a stalled disk to take the last rows.
constexpr std::chrono::seconds kFinishWait{30};

class Recorder {
 public:
  struct Settings {
    std::chrono::milliseconds sync_interval{1000};
    std::size_t capacity = kHandOverCapacity;
    std::chrono::milliseconds finish_wait = kFinishWait;
  };

  // file may be null (no file); on_write_error is told once when the file
  // refuses a write or a sync, with the message; the sinks get nothing the file
  // did not take. The writer starts at once.
  Recorder(RunClock& clock, RecordFile* file, std::vector<RecordSink*> sinks,
           std::function<void(const std::string&)> on_write_error, Settings settings);
  Recorder(RunClock& clock, RecordFile* file, std::vector<RecordSink*> sinks,
           std::function<void(const std::string&)> on_write_error)
      : Recorder(clock, file, std::move(sinks), std::move(on_write_error), Settings{}) {}
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  // Waits for the writer, however long the disk holds it.
  ~Recorder();

  // Stamps the records and hands them over, in their order; returns without
  // waiting for the file. Thread-safe.
  void HandOver(Record* records, std::size_t count);
  void HandOver(RecordBatch& batch) { HandOver(batch.data(), batch.size()); }
  void HandOver(Record record) { HandOver(&record, 1); }

  // Writes and syncs all that was handed over, and ends the writer; what is
  // handed over after that is dropped. False when the disk did not take it all
  // within the settings' finish_wait: the writer is still held then.
  bool Finish();

 private:
  // A board whose overrun record waits in the hand-over, at index; it counts the
  // board's losses until a read of the board gets in after it.
  struct Dropped {
    std::string port;
    std::size_t index = 0;
    bool counting = true;
  };

  // Under the lock: room for count more records, or the read counted as dropped.
  bool MakeRoom(const Record& first, std::size_t count);
  void CountDropped(const Record& first, std::size_t count);
  void WakeWriter(std::unique_lock<std::mutex>& lock);

  void RunWriter();
  // Waits until there is something to write or the file is due a sync; false at the end.
  bool TakeNext(std::unique_lock<std::mutex>& lock);
  void Take(std::chrono::steady_clock::time_point now);
  // Waits for the next cadence, or for a record when rows have stopped coming.
  void Wait(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point now);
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
  std::condition_variable finished_;
  bool writer_asleep_ = false;  // until a record comes: the first one wakes it
  bool woken_early_ = false;    // the hand-over passed half its bound since the last take
  bool finishing_ = false;
  bool writer_done_ = false;
  // Handed over and not yet taken, in stamping order; reused, so that a steady
  // stream costs no allocation.
  RecordBatch pending_;
  std::vector<Dropped> dropped_;  // of the boards whose overrun record is in pending_

  // The writer's own, outside the lock (the times under it too).
  RecordBatch in_flight_;
  bool write_failed_ = false;
  bool unsynced_ = false;  // written since the last sync
  std::chrono::steady_clock::time_point next_take_;
  int idle_cadences_ = 0;  // cadences in a row that found nothing
  std::chrono::steady_clock::time_point next_sync_;
  std::thread writer_;
};

}  // namespace tavrin_log
