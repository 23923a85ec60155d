// A record of every frame the board sent, for benchmarks to match against what the program showed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace board {

class FrameLog {
 public:
  FrameLog() = default;
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;
  ~FrameLog();

  // False with a message when the file cannot be written.
  bool Open(const std::string& path, std::string& error);
  // One line "<CLOCK_MONOTONIC ns> <index> <hex bytes>"; the file is flushed about once a second.
  void Record(std::int64_t monotonic_ns, std::uint64_t index, const std::uint8_t* bytes,
              std::size_t count);
  void Flush();

 private:
  std::FILE* file_ = nullptr;
  std::int64_t last_flush_ns_ = 0;
};

}  // namespace board
