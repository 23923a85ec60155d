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
      next_take_(std::chrono::steady_clock::now()),
      writer_([this] { RunWriter(); }) {}

Recorder::~Recorder() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

void Recorder::HandOver(Record* records, std::size_t count) {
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

bool Recorder::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  finishing_ = true;
  wake_.notify_one();
  if (!finished_.wait_for(lock, settings_.finish_wait, [this] { return writer_done_; }))
    return false;
  lock.unlock();
  if (writer_.joinable()) writer_.join();
  return true;
}

// The overrun records waiting take none of the boards' room.
bool Recorder::MakeRoom(const Record& first, std::size_t count) {
  if (finishing_) return false;
  if (pending_.size() - dropped_.size() + count > settings_.capacity &&
      first.kind != RecordKind::Stop) {
    CountDropped(first, count);
    return false;
  }
  // Rows of the board after its overrun record: a later loss is a new one, after them.
  for (Dropped& board : dropped_) {
    if (board.port == first.port) board.counting = false;
  }
  return true;
}

// The board's first loss since the last take stamps its overrun record; the
// losses after it add to its count.
void Recorder::CountDropped(const Record& first, std::size_t count) {
  const std::string& port = first.port;
  const auto board = std::find_if(dropped_.begin(), dropped_.end(),
                                  [&port](const Dropped& d) { return d.counting && d.port == port; });
  if (board != dropped_.end()) {
    pending_[board->index].dropped += static_cast<std::uint32_t>(count);
    return;
  }
  Record& record = pending_.Add();
  record.time_ms = clock_.Stamp();
  record.port = port;
  record.board = first.board;
  record.kind = RecordKind::Overrun;
  record.dropped = static_cast<std::uint32_t>(count);
  dropped_.push_back(Dropped{port, pending_.size() - 1, true});
}

// The writer is woken only from its sleep after a silence, and once when the
// hand-over passes half its bound; otherwise it comes on its cadence.
void Recorder::WakeWriter(std::unique_lock<std::mutex>& lock) {
  if (writer_asleep_) {
    writer_asleep_ = false;
  } else if (!woken_early_ && pending_.size() >= settings_.capacity / 2) {
    woken_early_ = true;
  } else {
    return;
  }
  lock.unlock();
  wake_.notify_one();
}

void Recorder::RunWriter() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (TakeNext(lock)) {
    lock.unlock();
    RunGuarded("the file's writer", [this] { Deliver(); });
    if (unsynced_ && std::chrono::steady_clock::now() >= next_sync_) SyncFile();
    lock.lock();
  }
  lock.unlock();
  SyncFile();
  lock.lock();
  writer_done_ = true;
  finished_.notify_all();
}

bool Recorder::TakeNext(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (!pending_.empty() &&
        (finishing_ || now >= next_take_ || pending_.size() >= settings_.capacity / 2)) {
      Take(now);
      return true;
    }
    if (finishing_) return false;
    if (file_ != nullptr && unsynced_ && now >= next_sync_) {
      in_flight_.Clear();
      return true;
    }
    Wait(lock, now);
  }
}

void Recorder::Take(std::chrono::steady_clock::time_point now) {
  std::swap(pending_, in_flight_);
  pending_.Clear();
  dropped_.clear();
  woken_early_ = false;
  idle_cadences_ = 0;
  next_take_ = now + kWriteCadence;
}

void Recorder::Wait(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point now) {
  const bool sync_due = file_ != nullptr && unsynced_;
  if (pending_.empty() && now >= next_take_) {
    next_take_ = now + kWriteCadence;
    if (++idle_cadences_ >= kIdleCadences) {
      // Nothing comes: asleep until a record does, or the file's sync.
      writer_asleep_ = true;
      if (sync_due) {
        wake_.wait_until(lock, next_sync_);
      } else {
        wake_.wait(lock);
      }
      writer_asleep_ = false;
      idle_cadences_ = 0;
      next_take_ = std::chrono::steady_clock::now();  // the first rows after a silence go at once
      return;
    }
  }
  wake_.wait_until(lock, sync_due ? std::min(next_take_, next_sync_) : next_take_);
}

// Only what the file took goes to the sinks: nothing is shown or acted on that
// is not in the file.
void Recorder::Deliver() {
  if (in_flight_.empty()) return;
  if (file_ != nullptr) {
    if (write_failed_) return;
    std::string error;
    if (!file_->Append(in_flight_.data(), in_flight_.size(), error)) {
      Fail(error);
      return;
    }
    // Synced an interval after the first row it does not yet hold for sure.
    if (!unsynced_) next_sync_ = std::chrono::steady_clock::now() + settings_.sync_interval;
    unsynced_ = true;
  }
  for (std::size_t i = 0; i < in_flight_.size(); ++i) {
    for (RecordSink* sink : sinks_) sink->OnRecord(in_flight_[i]);
  }
}

void Recorder::SyncFile() {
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
