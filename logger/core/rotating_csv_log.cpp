/*
 * Splits each append into runs of neighbouring records whose times give the same file name, and
 * writes each run with one call. At a change of name the rows before it are written first, then
 * the open file is synced and closed and the next one opened. The notes of all these writes are
 * gathered into one list for the whole append.
 */
#include "logger/core/rotating_csv_log.h"

#include "logger/core/dated_file_name.h"

namespace tavrin_log {
namespace {

std::int64_t HourOf(std::int64_t time_ms) {
  return time_ms / kMsPerHour - (time_ms % kMsPerHour < 0 ? 1 : 0);
}

// The time whose name the record's file has.
std::int64_t FileTimeOf(const Record& record) {
  return record.interval_start_ms.value_or(record.time_ms);
}

}  // namespace

bool RotatingCsvLog::Open(std::int64_t time_ms, bool& recovered, std::string& error) {
  hour_ = HourOf(time_ms);
  return OpenFile(DatedFileName(pattern_, time_ms), recovered, error);
}

bool RotatingCsvLog::Append(const Record* records, std::size_t count, std::string& error) {
  if (!file_) {
    error = name_ + ": not open";
    return false;
  }
  // The exchange reads and clears the flag in one step, so a request arriving later waits for the
  // next append.
  if (reopen_requested_.exchange(false)) file_->RequestReopen();
  notes_.clear();
  std::size_t first = 0;  // of the rows not yet written
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t file_time_ms = FileTimeOf(records[i]);
    const std::int64_t hour = HourOf(file_time_ms);
    if (hour == hour_) continue;
    hour_ = hour;
    const std::string name = DatedFileName(pattern_, file_time_ms);
    // A new hour need not mean a new name: with a pattern by day, 10:59 to 11:00 stays in the same
    // file.
    if (name == name_) continue;
    if ((i > first && !AppendToFile(records + first, i - first, first, error)) ||
        !ChangeTo(name, error))
      return false;
    first = i;
  }
  return count == first || AppendToFile(records + first, count - first, first, error);
}

bool RotatingCsvLog::Sync(std::string& error) {
  return !file_ || file_->Sync(error);
}

void RotatingCsvLog::Close() {
  if (file_) file_->Close();
  file_.reset();
}

bool RotatingCsvLog::ChangeTo(const std::string& name, std::string& error) {
  if (!file_->Sync(error)) return false;
  Close();
  bool recovered = false;
  if (OpenFile(name, recovered, error)) return true;
  error = "cannot change to the next file: " + error;
  return false;
}

bool RotatingCsvLog::OpenFile(const std::string& name, bool& recovered, std::string& error) {
  name_ = name;
  // Kept local until it opens: after a failure in ChangeTo file_ stays null, and later appends are
  // refused.
  auto file = std::make_unique<CsvLog>(make_file_(), notice_);
  if (!file->Open(name, recovered, error)) return false;
  file_ = std::move(file);
  return true;
}

bool RotatingCsvLog::AppendToFile(const Record* records, std::size_t count, std::size_t at,
                                  std::string& error) {
  if (!file_->Append(records, count, error)) return false;
  // A note before row 0 of a run that starts at record 5 becomes a note before record 5.
  for (const FileNote& note : file_->notes()) notes_.push_back(FileNote{at + note.before, note.record});
  return true;
}

}  // namespace tavrin_log
