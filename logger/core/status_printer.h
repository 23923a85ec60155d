// What the logger shows on stdout while it runs, in the lines it is given (see
// lines_printer.h). The output is written by a thread of its own, so a slow
// terminal or a pipe nobody reads never holds up the recording, nor the end of
// the run: Stop waits for that thread only a little while. A fault on that
// thread is told once, and ends the output only.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "logger/core/lines_printer.h"
#include "logger/core/record.h"

namespace tavrin_log {

class StatusPrinter final : public RecordSink {
 public:
  // on_closed runs once, on the printer's thread, when stdout refuses a write
  // (its reader has gone, as after `| head`); nothing more is shown then.
  StatusPrinter(std::unique_ptr<LinesPrinter> lines, std::function<void()> on_closed);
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
