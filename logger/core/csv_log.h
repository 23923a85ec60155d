// The CSV file of a run: opened for appending, its header written when new,
// a torn last row (power lost in the middle of a write) cut back before the
// run appends, rows appended whole: a write the system took only part of is
// cut back to the size before it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "logger/core/append_file.h"
#include "logger/core/record_file.h"

namespace tavrin_log {

class CsvLog : public RecordFile {
 public:
  explicit CsvLog(std::unique_ptr<AppendFile> file) : file_(std::move(file)) {}

  // Opens path, writes the header if the file is new (or held only a torn
  // header), cuts a torn tail. recovered tells whether anything was cut, so the
  // caller can record that. False with a message naming the path; a file that
  // is not a log of this format is refused untouched.
  bool Open(const std::string& path, bool& recovered, std::string& error);

  // The records' rows, with one write.
  bool Append(const Record* records, std::size_t count, std::string& error) override;
  bool Sync(std::string& error) override { return file_->Sync(error); }
  void Close() { file_->Close(); }

 private:
  // Whole lines with one write, or the file as it was.
  bool AppendLines(const std::string& lines, std::string& error);
  bool CheckHeader(std::int64_t size, bool& torn_header, std::string& error);
  bool FindLastLineEnd(std::int64_t size, std::int64_t& end, std::string& error);
  void AppendPortField(const Record& record, std::string& out);

  std::unique_ptr<AppendFile> file_;
  std::string path_;
  std::int64_t size_ = 0;  // after the last whole write: the run is the file's only writer
  std::string rows_;       // reused from write to write
  std::vector<std::string> port_fields_;  // by board: each port's field, made once
};

}  // namespace tavrin_log
