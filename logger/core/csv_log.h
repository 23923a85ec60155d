// The CSV file of a run: opened for appending, its header written when new,
// a torn last row (power lost in the middle of a write) cut back before the
// run appends, rows appended whole: a write the system took only part of is
// cut back to the size before it.
//
// What others do to the file under the run is followed, so that no row goes
// where nobody can read it and the file always begins with its header: before
// each append one look at the open file (deleted, or cut shorter than what was
// written), and at each sync one at its path (another file there, or none).
// A file deleted, replaced or moved away is left, and the path opened afresh
// as a run's first file is; a file cut short gets its header again. Each is
// said through the notice.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logger/core/append_file.h"
#include "logger/core/record_file.h"

namespace tavrin_log {

class CsvLog final : public RecordFile {
 public:
  using Notice = std::function<void(const std::string&)>;

  explicit CsvLog(std::unique_ptr<AppendFile> file, Notice notice = nullptr)
      : file_(std::move(file)), notice_(std::move(notice)) {}

  // Opens path, writes the header if the file is new (or held only a torn
  // header), cuts a torn tail. recovered tells whether anything was cut: a
  // recovered row says so before the next rows. False with a message naming the
  // path; a file that is not a log of this format is refused untouched.
  bool Open(const std::string& path, bool& recovered, std::string& error);

  // The records' rows, with one write; a torn tail cut since the last append
  // (at the open, or in a file replaced under the run) is noted first.
  bool Append(const Record* records, std::size_t count, std::string& error) override;
  bool Sync(std::string& error) override;
  const std::vector<FileNote>& notes() const override { return notes_; }
  void Close() { file_->Close(); }

  // Opens the path afresh before the next append (the log rotation's SIGHUP,
  // passed on by the writer's thread).
  void RequestReopen() { reopen_requested_ = true; }

 private:
  // Opens path and prepares it; the file is closed again when that fails.
  bool OpenPrepared(const std::string& path, std::string& error);
  // Cuts a torn tail, to be noted before the next rows, and writes the header
  // when the file has none.
  bool Prepare(std::string& error);
  // Follows what was done to the file since the last look.
  bool FollowFile(std::string& error);
  bool Reopen(const std::string& why, std::string& error);
  bool PutHeaderFirst(std::int64_t size, std::string& error);
  void Notify(const std::string& message) const;
  // Whole lines with one write, or the file as it was.
  bool AppendLines(const std::string& lines, std::string& error);
  bool CheckHeader(std::int64_t size, bool& torn_header, std::string& error);
  bool FindLastLineEnd(std::int64_t size, std::int64_t& end, std::string& error);
  void AppendPortField(const Record& record, std::string& out);

  std::unique_ptr<AppendFile> file_;
  const Notice notice_;
  std::string path_;
  bool reopen_requested_ = false;
  bool moved_ = false;  // the path named another file (or none) at the last sync
  std::int64_t size_ = 0;  // after the last whole write: the run is the file's only writer
  std::string rows_;       // reused from write to write
  bool cut_unnoted_ = false;  // a torn tail was cut, and no row says so yet
  std::vector<FileNote> notes_;  // of the last append
  std::vector<std::string> port_fields_;  // by board: each port's field, made once
};

}  // namespace tavrin_log
