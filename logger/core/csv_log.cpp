#include "logger/core/csv_log.h"

#include <algorithm>

#include "logger/core/csv_format.h"
#include "logger/core/csv_header.h"

namespace tavrin_log {
namespace {

constexpr std::size_t kTailChunk = 4096;

std::string HeaderLine() {
  return std::string(kCsvHeader) + "\n";
}

}  // namespace

bool CsvLog::Open(const std::string& path, bool& recovered, std::string& error) {
  path_ = path;
  recovered = false;
  if (!file_->Open(path, error)) return false;
  const std::int64_t size = file_->Size(error);
  bool torn_header = false;
  if (size < 0 || !CheckHeader(size, torn_header, error)) {
    file_->Close();
    return false;
  }
  std::int64_t keep = size;
  if (torn_header) {
    keep = 0;
  } else if (size > 0 && !FindLastLineEnd(size, keep, error)) {
    file_->Close();
    return false;
  }
  recovered = keep < size;
  size_ = keep;
  if ((recovered && !file_->Truncate(keep, error)) ||
      (keep == 0 && !AppendLines(HeaderLine(), error))) {
    file_->Close();
    return false;
  }
  return true;
}

// The rows of one read, and of many boards within a millisecond, share their
// time: it is formatted once. A board's port is looked at once a file.
bool CsvLog::Append(const Record* records, std::size_t count, std::string& error) {
  rows_.clear();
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

bool CsvLog::AppendLines(const std::string& lines, std::string& error) {
  if (file_->Append(lines.data(), lines.size(), error)) {
    size_ += static_cast<std::int64_t>(lines.size());
    return true;
  }
  std::string cut_error;
  if (file_->Truncate(size_, cut_error)) {
    error += "; the file ends with its last whole row";
  } else {
    error += "; cutting it back to its last whole row failed too: " + cut_error;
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
  torn_header = start.size() < header.size() && header.compare(0, start.size(), start) == 0;
  if (torn_header || start.compare(0, header.size(), header) == 0) return true;
  error = path_ + ": " + AppendRefusal(start);
  return false;
}

// end: the size up to and with the last complete line.
bool CsvLog::FindLastLineEnd(std::int64_t size, std::int64_t& end, std::string& error) {
  std::string chunk;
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
