// Where the recorder's writer puts the records: the rows of a run's file (or of
// a set of files). Called on the writer thread only.
#pragma once

#include <cstddef>
#include <string>

#include "logger/core/record.h"

namespace tavrin_log {

class RecordFile {
 public:
  // The records' rows (their times already set), in their order, whole or not
  // at all: false with a message when the file took none of them.
  virtual bool Append(const Record* records, std::size_t count, std::string& error) = 0;

  // Makes what was appended durable on the disk.
  virtual bool Sync(std::string& error) = 0;

 protected:
  ~RecordFile() = default;
};

}  // namespace tavrin_log
