// Reading logged files for view: each checked as a log like a file appended to
// (a copy re-saved by an editor, with CRLF line ends or a byte-order mark,
// read as well), and the rows of all of them handed on as one run, in time
// order. Every file's bytes are untrusted: lines are bounded, a row that is
// not understood is counted and left out, a port name that is not UTF-8 is
// mended, and the boards are capped so the page stays usable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "logger/core/record.h"

namespace tavrin_log {

struct ViewLimits {
  std::size_t max_ports = kMaxBoards;
  // Longer than any row the logger writes (a port's path is at most a few KiB).
  std::size_t max_line = 16 * 1024;
  // Times that go back within a file (a run after a clock that was ahead):
  // each is merged as a file of its own, open beside the others.
  std::size_t max_steps_back = 64;
};

struct FileCounts {
  std::uint64_t rows = 0;
  std::uint64_t skipped = 0;  // lines that are not a row of the log
};

// A file's bytes; null after a message in error (naming the file) when it
// cannot be read. Called once to check each file, and again when its rows are
// due, so that only the files whose times overlap are open together.
using OpenLog = std::function<std::unique_ptr<std::istream>(const std::string& name, std::string& error)>;

// Told the bytes read so far, now and then while the rows are handed on.
using LoadProgress = std::function<void(std::uint64_t bytes_read)>;

// Hands the rows of the named files to sink, earlier times first (also the
// rows of one file whose times go back); rows of equal time go by the order of
// names, then of lines.
// False with a message naming the file on a file that cannot be read, that is
// not a log, or past the cap on ports; counts has an entry per name.
bool LoadLogs(const std::vector<std::string>& names, const OpenLog& open, const ViewLimits& limits,
              RecordSink& sink, std::vector<FileCounts>& counts, std::string& error,
              const LoadProgress& progress = nullptr);

// Opens a regular file (never a device or a pipe, which could block for ever).
std::unique_ptr<std::istream> OpenLogFile(const std::string& path, std::string& error);

// The size of a regular file; 0 for anything else.
std::uint64_t LogFileSize(const std::string& path);

}  // namespace tavrin_log
