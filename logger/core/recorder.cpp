#include "logger/core/recorder.h"

#include <algorithm>
#include <utility>

#include "logger/core/guarded.h"

namespace tavrin_log {

Recorder::Recorder(RunClock& clock, RecordFile* file, std::vector<RecordSink*> sinks,
                   std::function<void(const std::string&)> on_write_error, Settings settings)
    : clock_(clock),
      file_(file),
      sinks_(std::move(sinks)),
      on_write_error_(std::move(on_write_error)),
      settings_(settings),
      next_sync_(std::chrono::steady_clock::now() + settings.sync_interval),
      writer_([this] { RunWriter(); }) {}

void Recorder::Record(tavrin_log::Record* records, std::size_t count) {
  if (count == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!MakeRoom(records[0], count)) return;
  // The records of one read arrived together: one look at the clock for all.
  const std::int64_t time_ms = clock_.Stamp();
  for (std::size_t i = 0; i < count; ++i) {
    records[i].time_ms = time_ms;
    pending_.Add() = records[i];
  }
  WakeWriter(lock);
}

void Recorder::RecordTimed(const tavrin_log::Record* records, std::size_t count) {
  if (count == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!MakeRoom(records[0], count)) return;
  for (std::size_t i = 0; i < count; ++i) {
    tavrin_log::Record& record = pending_.Add();
    record = records[i];
    record.time_ms = clock_.Keep(record.time_ms);
  }
  WakeWriter(lock);
}

void Recorder::Finish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

bool Recorder::MakeRoom(const tavrin_log::Record& first, std::size_t count) {
  if (!finishing_ && pending_.size() + count <= settings_.capacity) {
    HandOverOverruns();  // a board's earlier loss goes before its next rows
    return true;
  }
  auto board = std::find_if(dropped_.begin(), dropped_.end(),
                            [&first](const Dropped& d) { return d.port == first.port; });
  if (board == dropped_.end()) board = dropped_.insert(dropped_.end(), Dropped{first.port, 0});
  board->count += static_cast<std::uint32_t>(count);
  return false;
}

// The overrun records may take the hand-over past its bound by one a board.
void Recorder::HandOverOverruns() {
  if (dropped_.empty()) return;
  const std::int64_t time_ms = clock_.Stamp();
  for (const Dropped& board : dropped_) {
    tavrin_log::Record& record = pending_.Add();
    record.time_ms = time_ms;
    record.port = board.port;
    record.kind = RecordKind::Overrun;
    record.dropped = board.count;
  }
  dropped_.clear();
}

// Only a writer that sleeps is woken, once: the boards that come after find it awake.
void Recorder::WakeWriter(std::unique_lock<std::mutex>& lock) {
  if (!writer_waiting_) return;
  writer_waiting_ = false;
  lock.unlock();
  wake_.notify_one();
}

void Recorder::RunWriter() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (TakeNext(lock)) {
    lock.unlock();
    RunGuarded("the file's writer", [this] { Deliver(); });
    if (std::chrono::steady_clock::now() >= next_sync_) SyncFile();
    lock.lock();
  }
  lock.unlock();
  SyncFile();
}

// Rows that come faster than one take a spacing gather for the next take, and
// while they come so, the writer looks again a spacing after each take instead
// of being woken by every board: many boards cost a write and a wake-up a
// spacing, not one a read. A writer that found nothing waits to be woken.
bool Recorder::TakeNext(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const auto next_take = last_take_ + kWriteSpacing;
    if (!pending_.empty() && (finishing_ || now >= next_take)) {
      busy_ = now < next_take + kWriteSpacing;
      last_take_ = now;
      std::swap(pending_, in_flight_);
      pending_.Clear();
      HandOverOverruns();  // the room is back: the losses go out with the next write
      return true;
    }
    if (finishing_) return false;
    if (!pending_.empty() || busy_) {
      wake_.wait_until(lock, next_take);
      busy_ = !pending_.empty();
      continue;
    }
    if (file_ != nullptr && now >= next_sync_) {
      in_flight_.Clear();
      return true;
    }
    writer_waiting_ = true;
    if (file_ != nullptr && unsynced_) {
      wake_.wait_until(lock, next_sync_);
    } else {
      wake_.wait(lock);
    }
    writer_waiting_ = false;
  }
}

void Recorder::Deliver() {
  if (in_flight_.empty()) return;
  if (file_ != nullptr && !write_failed_) {
    std::string error;
    if (file_->Append(in_flight_.data(), in_flight_.size(), error)) {
      unsynced_ = true;
    } else {
      Fail(error);
    }
  }
  for (std::size_t i = 0; i < in_flight_.size(); ++i) {
    for (RecordSink* sink : sinks_) sink->OnRecord(in_flight_[i]);
  }
}

void Recorder::SyncFile() {
  next_sync_ = std::chrono::steady_clock::now() + settings_.sync_interval;
  if (file_ == nullptr || write_failed_ || !unsynced_) return;
  unsynced_ = false;
  std::string error;
  if (!file_->Sync(error)) Fail(error);
}

void Recorder::Fail(const std::string& error) {
  write_failed_ = true;
  on_write_error_(error);
}

}  // namespace tavrin_log
