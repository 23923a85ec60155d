#include "logger/core/status_printer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "logger/core/guarded.h"

namespace tavrin_log {
namespace {

// How long the end of a run waits for the last output to be taken.
constexpr std::chrono::seconds kStopWait{1};

}  // namespace

struct StatusPrinter::Output {
  Output(std::unique_ptr<LinesPrinter> lines, std::function<void()> on_closed)
      : lines(std::move(lines)), on_closed(std::move(on_closed)) {}

  void Run();
  // Under the lock: false when there is nothing new to show.
  bool Take();
  // A fault ended Run: nothing more is shown, and the stop need not wait.
  void EndAfterFault();

  const std::unique_ptr<LinesPrinter> lines;
  const std::function<void()> on_closed;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished_changed;
  bool stopping = false;
  bool finished = false;
  bool changed = false;
  bool awaiting_change = false;  // the thread waits for a record
  bool closed = false;  // stdout refused a write: nothing more is shown
};

StatusPrinter::StatusPrinter(std::unique_ptr<LinesPrinter> lines, std::function<void()> on_closed)
    : output_(std::make_shared<Output>(std::move(lines), std::move(on_closed))) {}

void StatusPrinter::Start() {
  thread_ = std::thread([output = output_] {
    RunGuarded("the status output", [&output] { output->Run(); }, "nothing more is shown",
               [&output] { output->EndAfterFault(); });
  });
}

void StatusPrinter::Stop() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(output_->mutex);
  output_->stopping = true;
  output_->wake.notify_one();
  const bool finished = output_->finished_changed.wait_for(
      lock, kStopWait, [this] { return output_->finished; });
  lock.unlock();
  // A write that a reader never takes would hold the exit for ever; the thread
  // keeps what it uses alive, and the process's end ends it.
  if (finished)
    thread_.join();
  else
    thread_.detach();
}

void StatusPrinter::OnRecord(const Record& record) {
  Output& output = *output_;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(output.mutex);
    if (output.closed) return;
    output.changed = true;
    output.lines->Add(record);
    wake = output.awaiting_change;
    output.awaiting_change = false;
  }
  // Only a printer that waits for something to show is woken, once.
  if (wake) output.wake.notify_one();
}

// Sleeps until there is something to show: a run whose boards are silent costs
// no wake-up. Lines are shown at most once their printer's interval, however
// fast the records come (the live lines a few times a second; plain lines as they come).
void StatusPrinter::Output::Run() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    awaiting_change = true;
    wake.wait(lock, [this] { return stopping || changed; });
    awaiting_change = false;
    bool last = stopping;
    const bool taken = Take();
    lock.unlock();
    const bool shown = !taken || lines->Show();
    lock.lock();
    if (!shown) {
      closed = true;
      lock.unlock();
      on_closed();
      lock.lock();
      last = true;
    }
    if (last) break;
    wake.wait_for(lock, lines->interval(), [this] { return stopping; });
  }
  finished = true;
  finished_changed.notify_all();
}

void StatusPrinter::Output::EndAfterFault() {
  const std::lock_guard<std::mutex> lock(mutex);
  closed = true;
  finished = true;
  finished_changed.notify_all();
}

bool StatusPrinter::Output::Take() {
  if (!changed || closed) return false;
  changed = false;
  lines->Take();
  return true;
}

}  // namespace tavrin_log
