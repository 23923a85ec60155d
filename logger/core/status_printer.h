// What the logger shows on stdout while it runs. On a terminal, one live line
// per board, rewritten in place a few times a second; otherwise one plain line
// per record, for a pipe. The output is written by a thread of its own, so a
// slow terminal or a pipe nobody reads never holds up the recording, and a
// pipe that is closed (`| head`) only ends the output, not the run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logger/core/board_statistics.h"
#include "logger/core/console.h"
#include "logger/core/record.h"

namespace tavrin_log {

class StatusPrinter : public RecordSink {
 public:
  enum class Mode { LiveLines, PlainLines };

  StatusPrinter(Mode mode, std::FILE* out);
  StatusPrinter(const StatusPrinter&) = delete;
  StatusPrinter& operator=(const StatusPrinter&) = delete;
  ~StatusPrinter() { Stop(); }

  void Start();
  // Shows what is left to show, and ends the thread.
  void Stop();

  void OnRecord(const Record& record) override;

 private:
  void Run();
  // Takes what there is to show, under the lock: plain text, or the live lines.
  bool TakeOutput(std::string& text, std::vector<std::string>& live_lines);
  // False when stdout refused it.
  bool WritePlain(const std::string& text);

  const Mode mode_;
  std::FILE* const out_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool changed_ = false;
  bool closed_ = false;  // stdout refused a write: nothing more is shown
  RunStatistics statistics_;
  std::string pending_;  // plain lines not yet written
  std::uint64_t dropped_lines_ = 0;
  std::unique_ptr<LiveScreen> screen_;  // for the live lines
  std::thread thread_;
};

}  // namespace tavrin_log
