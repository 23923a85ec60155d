// Where the recorder's writer puts the records: the rows of a run's file (or of
// a set of files). Called on the writer thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "logger/core/record.h"

namespace tavrin_log {

// A row a file wrote of its own among the records of an append: the note that
// a torn tail was cut, before the record at index before.
struct FileNote {
  std::size_t before = 0;
  Record record;
};

inline const std::vector<FileNote> kNoFileNotes;

class RecordFile {
 public:
  // The records' rows (their times already set), in their order, whole or not
  // at all: false with a message when the file took none of them.
  virtual bool Append(const Record* records, std::size_t count, std::string& error) = 0;

  // Makes what was appended durable on the disk.
  virtual bool Sync(std::string& error) = 0;

  // The rows of its own the last Append wrote, in their order: the recorder
  // gives them to the sinks in their place, as it gives the records.
  virtual const std::vector<FileNote>& notes() const { return kNoFileNotes; }

 protected:
  ~RecordFile() = default;
};

}  // namespace tavrin_log
