// What the logger shows on stdout while it runs. On a terminal, one live line
// per board, rewritten in place a few times a second and fitted to its width;
// otherwise one plain line per record, for a pipe. The output is written by a
// thread of its own, so a slow terminal or a pipe nobody reads never holds up
// the recording, nor the end of the run: Stop waits for that thread only a
// little while.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "logger/core/record.h"

namespace tavrin_log {

class StatusPrinter final : public RecordSink {
 public:
  enum class Mode { LiveLines, PlainLines };

  // on_closed runs once, on the printer's thread, when stdout refuses a write
  // (its reader has gone, as after `| head`); nothing more is shown then.
  StatusPrinter(Mode mode, std::function<void()> on_closed);
  StatusPrinter(const StatusPrinter&) = delete;
  StatusPrinter& operator=(const StatusPrinter&) = delete;
  ~StatusPrinter() { Stop(); }

  void Start();
  // Shows what is left to show, and ends the thread; a thread still stuck in a
  // write after a short while is left to the end of the process.
  void Stop();

  void OnRecord(const Record& record) override;

 private:
  struct Output;  // shared with the thread, which may outlive the printer

  std::shared_ptr<Output> output_;
  std::thread thread_;
};

}  // namespace tavrin_log
