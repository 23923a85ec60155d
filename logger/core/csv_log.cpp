#include "logger/core/csv_log.h"

#include <algorithm>
#include <utility>

#include "logger/core/csv_header.h"
#include "logger/core/csv_row.h"
#include "logger/core/utc_time.h"

namespace tavrin_log {
namespace {

constexpr std::size_t kTailChunk = 4096;
// More than one append of rows could hold, at the start of a file cut short,
// is no append of the run's: such a file is refused as any that is not a log.
constexpr std::int64_t kMaxRowsBeforeHeader = 16 << 20;

std::string HeaderLine() {
  return std::string(kCsvHeader) + "\n";
}

}  // namespace

bool CsvLog::Open(const std::string& path, bool& recovered, std::string& error) {
  recovered = false;
  if (!OpenPrepared(path, error)) return false;
  recovered = cut_unnoted_;
  return true;
}

bool CsvLog::OpenPrepared(const std::string& path, std::string& error) {
  path_ = path;
  if (!file_->Open(path, error)) return false;
  if (!Prepare(error)) {
    file_->Close();
    return false;
  }
  return true;
}

bool CsvLog::Prepare(std::string& error) {
  AppendFile::Status status;
  bool torn_header = false;
  if (!file_->GetStatus(status, error) || !CheckHeader(status.size, torn_header, error))
    return false;
  const std::int64_t size = status.size;
  std::int64_t keep = size;
  if (torn_header) {
    keep = 0;
  } else if (size > 0 && !FindLastLineEnd(size, keep, error)) {
    return false;
  }
  const bool cut = keep < size;
  cut_unnoted_ = cut_unnoted_ || cut;
  size_ = keep;
  return (!cut || file_->Truncate(keep, error)) &&
         (keep > 0 || AppendLines(HeaderLine(), error));
}

// The rows of one read, and of many boards within a millisecond, share their
// time: it is formatted once. A board's port is looked at once a file.
bool CsvLog::Append(const Record* records, std::size_t count, std::string& error) {
  if (!FollowFile(error)) return false;
  rows_.clear();
  notes_.clear();
  if (cut_unnoted_ && count > 0) {
    cut_unnoted_ = false;
    notes_.push_back(FileNote{0, Record{records[0].time_ms, "", RecordKind::Recovered}});
    AppendCsvRow(notes_.back().record, rows_);
  }
  std::size_t time_at = 0;
  std::size_t time_size = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row_at = rows_.size();
    if (i > 0 && records[i].time_ms == records[i - 1].time_ms) {
      rows_.append(rows_, time_at, time_size);
    } else {
      AppendUtcTime(records[i].time_ms, rows_);
      time_size = rows_.size() - row_at;
    }
    time_at = row_at;
    rows_ += ',';
    AppendPortField(records[i], rows_);
    AppendCsvRowAfterPort(records[i], rows_);
  }
  return AppendLines(rows_, error);
}

void CsvLog::AppendPortField(const Record& record, std::string& out) {
  if (record.board == kNoBoard) return AppendCsvPort(record.port, out);
  if (record.board >= port_fields_.size()) port_fields_.resize(record.board + 1);
  std::string& field = port_fields_[record.board];
  if (field.empty()) AppendCsvPort(record.port, field);
  out += field;
}

bool CsvLog::Sync(std::string& error) {
  if (!file_->Sync(error)) return false;
  // Rotated away (renamed, another file put in its place): the next append
  // goes to the path. Looked at here, not at every append: a sync is seldom.
  moved_ = !file_->IsAtItsPath();
  return true;
}

bool CsvLog::FollowFile(std::string& error) {
  if (std::exchange(reopen_requested_, false))
    return Reopen(path_ + " is opened again", error);
  AppendFile::Status status;
  if (!file_->GetStatus(status, error)) return false;
  // A deleted file is not at its path either: it is said as what it is.
  if (status.deleted)
    return Reopen(path_ + " was deleted; recording goes on in a new one", error);
  if (moved_)
    return Reopen(path_ + " names another file now (moved or replaced); recording goes on in it",
                  error);
  if (status.size >= size_) return true;
  Notify(path_ + " was cut to " + std::to_string(status.size) +
         " bytes; recording goes on after its header");
  return PutHeaderFirst(status.size, error) && Prepare(error);
}

// A cut that came between the look before an append and the append itself
// leaves that append's rows at the start: they are put after the header.
bool CsvLog::PutHeaderFirst(std::int64_t size, std::string& error) {
  const std::string header = HeaderLine();
  std::string start;
  if (size == 0 || !file_->ReadAt(0, header.size(), start, error)) return size == 0;
  if (header.compare(0, start.size(), start) == 0 || size > kMaxRowsBeforeHeader) return true;
  std::string rows;
  if (!file_->ReadAt(0, static_cast<std::size_t>(size), rows, error) ||
      !file_->Truncate(0, error))
    return false;
  size_ = 0;
  return AppendLines(header + rows, error);
}

bool CsvLog::Reopen(const std::string& why, std::string& error) {
  Notify(why);
  moved_ = false;
  file_->Close();
  return OpenPrepared(path_, error);
}

void CsvLog::Notify(const std::string& message) const {
  if (notice_) notice_(message);
}

bool CsvLog::AppendLines(const std::string& lines, std::string& error) {
  if (file_->Append(lines.data(), lines.size(), error)) {
    size_ += static_cast<std::int64_t>(lines.size());
    return true;
  }
  std::string cut_error;
  if (!file_->Truncate(size_, cut_error)) {
    error += "; cutting it back to its last whole row failed too: " + cut_error;
  } else if (size_ == 0) {
    error += "; the file is left empty";
  } else if (size_ == static_cast<std::int64_t>(HeaderLine().size())) {
    error += "; the file holds its header only";
  } else {
    error += "; the file ends with its last whole row";
  }
  return false;
}

// An existing file must begin with the header (or, torn, with a part of it).
bool CsvLog::CheckHeader(std::int64_t size, bool& torn_header, std::string& error) {
  if (size == 0) return true;
  const std::string header = HeaderLine();
  std::string start;
  // A little more than the header, to tell a header re-saved by an editor.
  if (!file_->ReadAt(0, header.size() + 4, start, error)) return false;
  // Torn means shorter than the header line but equal to its beginning, such as "time,po"; a
  // header that lacks only its '\n' counts too.
  torn_header = start.size() < header.size() && header.compare(0, start.size(), start) == 0;
  if (torn_header || start.compare(0, header.size(), header) == 0) return true;
  error = path_ + ": " + AppendRefusal(start);
  return false;
}

// end: the size up to and with the last complete line.
bool CsvLog::FindLastLineEnd(std::int64_t size, std::int64_t& end, std::string& error) {
  std::string chunk;
  // Goes backwards from the end, so a long log is not read whole: 10000 bytes are searched from
  // 5904, then from 1808, then from 0, until a '\n' turns up.
  for (std::int64_t chunk_end = size; chunk_end > 0;) {
    const std::int64_t chunk_start =
        std::max<std::int64_t>(0, chunk_end - static_cast<std::int64_t>(kTailChunk));
    if (!file_->ReadAt(chunk_start, static_cast<std::size_t>(chunk_end - chunk_start), chunk,
                       error))
      return false;
    const std::size_t line_end = chunk.rfind('\n');
    if (line_end != std::string::npos) {
      end = chunk_start + static_cast<std::int64_t>(line_end) + 1;
      return true;
    }
    chunk_end = chunk_start;
  }
  end = 0;
  return true;
}

}  // namespace tavrin_log
