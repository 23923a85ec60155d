// An append-only file in memory, for the core's tests on any platform.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "logger/core/append_file.h"

namespace tavrin_log {

struct FakeFileState {
  std::string contents;
  std::vector<std::string> appends;  // each Append's bytes
  std::atomic<int> syncs{0};  // read by a test while the writer syncs
  bool refuse_writes = false;
  bool tear_writes = false;  // take half of each write, then fail as a full disk does
  bool deleted = false;      // until the next Open, which makes the file anew
  std::atomic<bool> refuse_syncs{false};
};

class FakeAppendFile : public AppendFile {
 public:
  explicit FakeAppendFile(std::shared_ptr<FakeFileState> state) : state_(std::move(state)) {}

  bool Open(const std::string&, std::string&) override {
    if (state_->deleted) state_->contents.clear();
    state_->deleted = false;
    return true;
  }
  bool GetStatus(Status& status, std::string&) override {
    status.size = static_cast<std::int64_t>(state_->contents.size());
    status.deleted = state_->deleted;
    return true;
  }
  bool IsAtItsPath() override { return true; }
  bool ReadAt(std::int64_t offset, std::size_t count, std::string& out, std::string&) override {
    out = state_->contents.substr(static_cast<std::size_t>(offset), count);
    return true;
  }
  bool Truncate(std::int64_t size, std::string&) override {
    state_->contents.resize(static_cast<std::size_t>(size));
    return true;
  }
  bool Append(const char* bytes, std::size_t count, std::string& error) override {
    if (state_->refuse_writes) {
      error = "disk full";
      return false;
    }
    if (state_->tear_writes) {
      state_->contents.append(bytes, count / 2);
      error = ShortWriteError("run.csv", count / 2, count);
      return false;
    }
    state_->appends.emplace_back(bytes, count);
    state_->contents.append(bytes, count);
    return true;
  }
  bool Sync(std::string& error) override {
    if (state_->refuse_syncs) {
      error = "sync failed";
      return false;
    }
    ++state_->syncs;
    return true;
  }
  void Close() override {}

 private:
  std::shared_ptr<FakeFileState> state_;
};

}  // namespace tavrin_log
