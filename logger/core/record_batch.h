// The records of one read, kept from read to read so that their strings keep
// their room: a board's steady stream costs no allocation.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "logger/core/record.h"

namespace tavrin_log {

class RecordBatch {
 public:
  // A record to fill in, every field as a new record's but the port, which
  // holds whatever an earlier read left there (and keeps its room).
  Record& Add() {
    if (size_ == records_.size()) records_.emplace_back();
    Record& record = records_[size_++];
    std::string port = std::move(record.port);
    record = Record{};
    record.port = std::move(port);
    return record;
  }
  void Clear() { size_ = 0; }

  Record* data() { return records_.data(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Record& operator[](std::size_t i) { return records_[i]; }
  const Record& operator[](std::size_t i) const { return records_[i]; }

 private:
  std::vector<Record> records_;
  std::size_t size_ = 0;
};

}  // namespace tavrin_log
