#include "logger/web/view_loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "logger/core/csv_header.h"
#include "logger/core/csv_row.h"
#include "logger/core/utc_time.h"
#include "logger/core/utf8_text.h"

namespace tavrin_log {
namespace {

// One file's lines as rows, each line read into a buffer of a fixed size; or
// the lines of one part of it, from an offset to another.
class LogCursor {
 public:
  LogCursor(std::unique_ptr<std::istream> in, const ViewLimits& limits, FileCounts& counts)
      : in_(std::move(in)), buffer_(limits.max_line + 1), counts_(counts) {}

  // Reads from offset on (a line's start), and no line that starts at end or after.
  bool Part(std::uint64_t offset, std::uint64_t end) {
    in_->seekg(static_cast<std::streamoff>(offset));
    position_ = start_ = offset;
    end_ = end;
    return !in_->fail();
  }

  // False when the first line is not the header; an empty file has no rows and passes.
  bool ReadHeader() {
    bool too_long = false;
    std::string_view line;
    if (!ReadLine(line, too_long)) return true;
    return !too_long && ReadFirstLine(line).header;
  }

  // The next row understood; false at the end of the file.
  bool Next(Record& record) {
    bool too_long = false;
    std::string_view line;
    for (;;) {
      row_offset_ = position_;
      if (!ReadLine(line, too_long)) break;
      if (too_long) {
        ++counts_.skipped;
      } else if (ParseCsvRow(line, record)) {
        ++counts_.rows;
        // A name from the file goes on into JSON and the page, which take only UTF-8.
        if (!IsValidUtf8(record.port)) record.port = ValidUtf8(record.port);
        return true;
      } else if (!line.empty() && line != "\r") {
        ++counts_.skipped;
      }
    }
    return false;
  }

  // The time of the next line that begins with one, as a row does: enough to
  // find where a file's times go back, at a fraction of a row's parsing.
  bool NextTime(std::int64_t& time_ms) {
    constexpr std::size_t kTimeLength = 24;  // "2026-12-21T14:35:00.123Z"
    bool too_long = false;
    std::string_view line;
    for (;;) {
      row_offset_ = position_;
      if (!ReadLine(line, too_long)) return false;
      if (!too_long && line.size() > kTimeLength && line[kTimeLength] == ',' &&
          ParseUtcTime(line.substr(0, kTimeLength), time_ms))
        return true;
      if (too_long || (!line.empty() && line != "\r")) ++counts_.skipped;
    }
  }

  // The file could not be read to its end.
  bool failed() const { return in_->bad(); }
  std::uint64_t bytes_read() const { return position_ - start_; }
  // Where the line of the row Next gave last begins; where the next line does.
  std::uint64_t row_offset() const { return row_offset_; }
  std::uint64_t position() const { return position_; }

 private:
  // The next line without its "\n"; a line longer than the buffer is passed
  // over whole and given as too_long. False at the end or on a read error.
  bool ReadLine(std::string_view& line, bool& too_long) {
    if (position_ >= end_) return false;
    in_->getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const auto got = static_cast<std::size_t>(in_->gcount());
    position_ += got;
    if (in_->bad() || got == 0) return false;  // the end (an empty line counts its "\n")
    too_long = in_->fail() && !in_->eof();
    if (too_long) {
      in_->clear();
      in_->ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      position_ += static_cast<std::uint64_t>(in_->gcount());
      line = {};
      return !in_->bad();
    }
    // The "\n" is counted, not stored; the last line of a file may have none.
    line = std::string_view(buffer_.data(), in_->eof() ? got : got - 1);
    return true;
  }

  std::unique_ptr<std::istream> in_;
  std::vector<char> buffer_;
  FileCounts& counts_;
  std::uint64_t start_ = 0;
  std::uint64_t position_ = 0;  // of the next line
  std::uint64_t end_ = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t row_offset_ = 0;
};

// A run of a file's rows in time order: a file whose times go back (a run
// after one whose clock was ahead) is merged as several, like several files.
struct Part {
  std::int64_t time_ms = 0;  // of its first row
  std::size_t index = 0;     // of its file
  std::uint64_t offset = 0;  // where its lines begin
  std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
};

// A part whose rows are being handed on, with its next row.
struct OpenPart {
  Part part;
  std::unique_ptr<LogCursor> cursor;
  Record next;
};

// Earliest first; at equal times, the file named first, and in it the earlier line.
bool Later(const std::unique_ptr<OpenPart>& a, const std::unique_ptr<OpenPart>& b) {
  if (a->next.time_ms != b->next.time_ms) return a->next.time_ms > b->next.time_ms;
  if (a->part.index != b->part.index) return a->part.index > b->part.index;
  return a->part.offset > b->part.offset;
}

// The ports seen so far, up to the cap.
class PortCap {
 public:
  explicit PortCap(std::size_t max_ports) : max_ports_(max_ports) {}
  bool Admit(const std::string& port) {
    if (port.empty() || seen_.count(port) > 0) return true;
    if (seen_.size() >= max_ports_) return false;
    seen_.insert(port);
    return true;
  }

 private:
  const std::size_t max_ports_;
  std::unordered_set<std::string> seen_;
};

// Rows between two looks at the progress: often enough for a line every few
// seconds, seldom enough to cost nothing.
constexpr std::uint64_t kProgressEvery = 1 << 16;

class Loader {
 public:
  Loader(const std::vector<std::string>& names, const OpenLog& open, const ViewLimits& limits,
         RecordSink& sink, std::vector<FileCounts>& counts, std::string& error,
         const LoadProgress& progress)
      : names_(names), open_(open), limits_(limits), sink_(sink), counts_(counts), error_(error),
        progress_(progress), ports_(limits.max_ports) {
    counts_.assign(names.size(), FileCounts());
  }

  bool Run() { return FindParts() && Merge(); }

 private:
  // Every file is read before any row is handed on: it must be a log, and the
  // times of its parts tell when each must be opened for the merge.
  bool FindParts() {
    for (std::size_t index = 0; index < names_.size(); ++index) {
      FileCounts scanned;
      std::unique_ptr<LogCursor> cursor = Open(index, scanned);
      if (!cursor) return false;
      const std::size_t first = parts_.size();
      // The first part has the lines before its first row too.
      const std::uint64_t lines = cursor->position();
      // A line that only looks like a row may start a part: its rows are
      // still in order, and none earlier than the part's time.
      std::int64_t last_ms = 0;
      std::int64_t time_ms = 0;
      while (cursor->NextTime(time_ms)) {
        if (parts_.size() == first) {
          parts_.push_back({time_ms, index, lines});
        } else if (time_ms < last_ms) {
          if (++steps_back_ > limits_.max_steps_back) return TooManyStepsBack(index);
          parts_.back().end = cursor->row_offset();
          parts_.push_back({time_ms, index, cursor->row_offset()});
        }
        last_ms = time_ms;
      }
      if (cursor->failed()) return ReadFailed(index);
      // Without a line that has a time there is no row: the merge never opens it.
      if (parts_.size() == first) counts_[index] = scanned;
    }
    std::stable_sort(parts_.begin(), parts_.end(),
                     [](const Part& a, const Part& b) { return a.time_ms < b.time_ms; });
    return true;
  }

  // A merge of the parts by time that opens a part only once the merge has
  // reached its first row: files of consecutive hours are read one after the
  // other, the files of boards recorded side by side together.
  bool Merge() {
    std::size_t next_part = 0;
    for (;;) {
      while (next_part < parts_.size() &&
             (heap_.empty() || parts_[next_part].time_ms <= heap_.front()->next.time_ms)) {
        if (!OpenForMerge(parts_[next_part++])) return false;
      }
      if (heap_.empty()) return true;
      std::pop_heap(heap_.begin(), heap_.end(), Later);
      OpenPart& open = *heap_.back();
      if (!ports_.Admit(open.next.port)) return TooManyPorts(open.part.index);
      sink_.OnRecord(open.next);
      if (++handed_on_ % kProgressEvery == 0) TellProgress();
      if (open.cursor->Next(open.next)) {
        std::push_heap(heap_.begin(), heap_.end(), Later);
      } else {
        if (open.cursor->failed()) return ReadFailed(open.part.index);
        bytes_of_closed_ += open.cursor->bytes_read();
        heap_.pop_back();
      }
    }
  }

  void TellProgress() const {
    if (!progress_) return;
    std::uint64_t bytes = bytes_of_closed_;
    for (const auto& file : heap_) bytes += file->cursor->bytes_read();
    progress_(bytes);
  }

  bool OpenForMerge(const Part& part) {
    auto open = std::make_unique<OpenPart>();
    open->part = part;
    open->cursor = Open(part.index, counts_[part.index]);
    if (!open->cursor) return false;
    if (!open->cursor->Part(part.offset, part.end)) return ReadFailed(part.index);
    // The file may have changed since it was checked (a log still written to).
    if (!open->cursor->Next(open->next)) return !open->cursor->failed() || ReadFailed(part.index);
    heap_.push_back(std::move(open));
    std::push_heap(heap_.begin(), heap_.end(), Later);
    return true;
  }

  std::unique_ptr<LogCursor> Open(std::size_t index, FileCounts& counts) {
    std::unique_ptr<std::istream> in = open_(names_[index], error_);
    if (!in) return nullptr;
    auto cursor = std::make_unique<LogCursor>(std::move(in), limits_, counts);
    if (!cursor->ReadHeader()) {
      error_ = names_[index] + ": " + NotALog();
      return nullptr;
    }
    return cursor;
  }

  bool ReadFailed(std::size_t index) {
    error_ = names_[index] + ": a read failed part-way through the file";
    return false;
  }

  bool TooManyStepsBack(std::size_t index) {
    error_ = names_[index] + ": its rows go back in time more than " +
             std::to_string(limits_.max_steps_back) + " times in these files";
    return false;
  }

  bool TooManyPorts(std::size_t index) {
    error_ = names_[index] + ": rows of more than " + std::to_string(limits_.max_ports) +
             " ports; view shows at most " + std::to_string(limits_.max_ports) + " boards";
    return false;
  }

  const std::vector<std::string>& names_;
  const OpenLog& open_;
  const ViewLimits& limits_;
  RecordSink& sink_;
  std::vector<FileCounts>& counts_;
  std::string& error_;
  const LoadProgress& progress_;
  PortCap ports_;
  std::uint64_t handed_on_ = 0;
  std::uint64_t bytes_of_closed_ = 0;  // of the parts the merge is done with
  std::size_t steps_back_ = 0;
  std::vector<Part> parts_;
  std::vector<std::unique_ptr<OpenPart>> heap_;
};

}  // namespace

bool LoadLogs(const std::vector<std::string>& names, const OpenLog& open, const ViewLimits& limits,
              RecordSink& sink, std::vector<FileCounts>& counts, std::string& error,
              const LoadProgress& progress) {
  return Loader(names, open, limits, sink, counts, error, progress).Run();
}

std::unique_ptr<std::istream> OpenLogFile(const std::string& path, std::string& error) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    error = path + ": not a regular file";
    return nullptr;
  }
  auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*file) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  return file;
}

std::uint64_t LogFileSize(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace tavrin_log
