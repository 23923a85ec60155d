// The records of one read, kept from read to read so that their strings keep
// their room: a board's steady stream costs no allocation.
#pragma once

#include <cstddef>
#include <vector>

#include "logger/core/record.h"

namespace tavrin_log {

class RecordBatch {
 public:
  // A record to fill in; its fields hold whatever an earlier read left.
  Record& Add() {
    if (size_ == records_.size()) records_.emplace_back();
    return records_[size_++];
  }
  void Clear() { size_ = 0; }

  Record* data() { return records_.data(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Record& operator[](std::size_t i) const { return records_[i]; }

 private:
  std::vector<Record> records_;
  std::size_t size_ = 0;
};

}  // namespace tavrin_log
