/*
 * Writes one text line per recorded frame and flushes from within Record rather than by a timer,
 * so lines after the last flush stay buffered until Flush or the destructor. Without an open file,
 * recording and flushing do nothing.
 */
#include "tools/virtual_board/frame_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "tools/virtual_board/board_frames.h"

namespace board {
namespace {

constexpr std::int64_t kFlushIntervalNs = 1000000000;

}  // namespace

FrameLog::~FrameLog()
{
  if (file_ != nullptr) std::fclose(file_);
}

bool FrameLog::Open(const std::string& path, std::string& error)
{
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void FrameLog::Record(std::int64_t monotonic_ns, std::uint64_t index, const std::uint8_t* bytes,
                      std::size_t count)
{
  if (file_ == nullptr) return;
  std::fprintf(file_, "%" PRId64 " %" PRIu64 " %s\n", monotonic_ns, index,
               FormatHex(bytes, count).c_str());
  // last_flush_ns_ starts at 0, so the first record is flushed at once if the clock already reads
  // a second or more.
  if (monotonic_ns - last_flush_ns_ >= kFlushIntervalNs) {
    Flush();
    last_flush_ns_ = monotonic_ns;
  }
}

void FrameLog::Flush()
{
  if (file_ != nullptr) std::fflush(file_);
}

}  // namespace board
