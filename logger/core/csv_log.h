// The CSV file of a run: opened for appending, its header written when new,
// a torn last row (power lost in the middle of a write) cut back before the
// run appends, rows appended whole.
#pragma once

#include <memory>
#include <string>

#include "logger/core/append_file.h"

namespace tavrin_log {

class CsvLog {
 public:
  explicit CsvLog(std::unique_ptr<AppendFile> file) : file_(std::move(file)) {}

  // Opens path, writes the header if the file is new (or held only a torn
  // header), cuts a torn tail. recovered tells whether anything was cut, so the
  // caller can record that. False with a message naming the path; a file that
  // is not a log of this format is refused untouched.
  bool Open(const std::string& path, bool& recovered, std::string& error);

  // Whole rows, with one write.
  bool Append(const std::string& rows, std::string& error) {
    return file_->Append(rows.data(), rows.size(), error);
  }
  // Safe beside Append on another thread.
  bool Sync(std::string& error) { return file_->Sync(error); }
  void Close() { file_->Close(); }

 private:
  bool CheckHeader(std::int64_t size, bool& torn_header, std::string& error);
  bool FindLastLineEnd(std::int64_t size, std::int64_t& end, std::string& error);

  std::unique_ptr<AppendFile> file_;
  std::string path_;
};

}  // namespace tavrin_log
