// The run's CSV file, named by a pattern that may hold %Y, %m, %d or %H: each
// row goes to the file its own time names. When the name changes, the file
// before is synced and closed and the next one opened as the run's first was
// (its header written when new, a torn tail cut back and noted), so that each
// file is whole on its own and no row is lost or written twice. A name without
// fields is one file for the whole run. Each note of a cut tail is among the
// notes of the append that wrote it, for the sinks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "logger/core/append_file.h"
#include "logger/core/csv_log.h"
#include "logger/core/record_file.h"

namespace tavrin_log {

class RotatingCsvLog final : public RecordFile {
 public:
  // make_file gives a new, closed file for each name of the run; notice is
  // told what others did to a file under the run (see CsvLog).
  RotatingCsvLog(std::string pattern, std::function<std::unique_ptr<AppendFile>()> make_file,
                 CsvLog::Notice notice = nullptr)
      : pattern_(std::move(pattern)),
        make_file_(std::move(make_file)),
        notice_(std::move(notice)) {}

  // Opens the file that time_ms names (the start of the run); as CsvLog::Open.
  bool Open(std::int64_t time_ms, bool& recovered, std::string& error);

  // Each file's rows with one write. False with a message when a file refused
  // its rows or the next file could not be opened: the rows before those are
  // in their files.
  bool Append(const Record* records, std::size_t count, std::string& error) override;
  bool Sync(std::string& error) override;
  const std::vector<FileNote>& notes() const override { return notes_; }
  void Close();

  // The file of the next row is opened afresh before it is written to. Thread-safe.
  void RequestReopen() { reopen_requested_.store(true); }

 private:
  // Syncs and closes the file, then opens the one of name.
  bool ChangeTo(const std::string& name, std::string& error);
  bool OpenFile(const std::string& name, bool& recovered, std::string& error);
  // The records into the open file, at index at of the whole append; its notes
  // taken into notes_ in their place.
  bool AppendToFile(const Record* records, std::size_t count, std::size_t at, std::string& error);

  const std::string pattern_;
  const std::function<std::unique_ptr<AppendFile>()> make_file_;
  const CsvLog::Notice notice_;
  std::atomic<bool> reopen_requested_{false};
  std::unique_ptr<CsvLog> file_;  // null while none is open
  std::string name_;
  std::int64_t hour_ = 0;  // an hour of rows known to belong to the open file
  std::vector<FileNote> notes_;  // of the last append
};

}  // namespace tavrin_log
