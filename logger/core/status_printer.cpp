#include "logger/core/status_printer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "logger/core/run_statistics.h"
#include "logger/core/console.h"
#include "logger/core/reading_text.h"
#include "logger/core/utc_time.h"
#include "logger/core/live_line.h"

namespace tavrin_log {
namespace {

// Rewriting the live lines more often only costs the terminal's time.
constexpr std::chrono::milliseconds kLiveInterval{250};
// Plain lines held for a reader that does not keep up; beyond this they are dropped.
constexpr std::size_t kMaxPendingBytes = 1 << 20;
// How long the end of a run waits for the last output to be taken.
constexpr std::chrono::seconds kStopWait{1};

// One record's plain line: time, port, then the reading and its range or the event.
void AppendPlainLine(const Record& record, std::string& out) {
  AppendUtcTime(record.time_ms, out);
  if (!record.port.empty()) {
    out += ' ';
    out += record.port;
  }
  out += ' ';
  if (record.kind != RecordKind::Reading) out += EventText(record.kind);
  if (CarriesReading(record.kind)) {
    if (record.kind != RecordKind::Reading) out += ' ';
    AppendMillivolts(record.millivolts, record.negative, out);
    out += " V ";
    AppendRange(record.range_code, out);
  }
  out += '\n';
}

}  // namespace

struct StatusPrinter::Output {
  Output(Mode mode, std::function<void()> on_closed)
      : mode(mode),
        on_closed(std::move(on_closed)),
        screen(mode == Mode::LiveLines ? MakeLiveScreen() : nullptr) {}

  void Run();
  // Takes what there is to show, under the lock: plain text, or the live lines.
  bool Take(std::string& text, std::vector<BoardState>& boards);
  bool Show(const std::string& text, const std::vector<BoardState>& boards);

  const Mode mode;
  const std::function<void()> on_closed;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished_changed;
  bool stopping = false;
  bool finished = false;
  bool changed = false;
  bool awaiting_change = false;  // the thread waits for a record
  bool closed = false;  // stdout refused a write: nothing more is shown
  RunStatistics statistics;
  std::string pending;  // plain lines not yet written
  std::uint64_t dropped_lines = 0;
  const std::unique_ptr<LiveScreen> screen;  // for the live lines
};

StatusPrinter::StatusPrinter(Mode mode, std::function<void()> on_closed)
    : output_(std::make_shared<Output>(mode, std::move(on_closed))) {}

void StatusPrinter::Start() {
  thread_ = std::thread([output = output_] { output->Run(); });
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
    if (output.mode == Mode::LiveLines) {
      output.statistics.OnRecord(record);
    } else if (output.pending.size() < kMaxPendingBytes) {
      AppendPlainLine(record, output.pending);
    } else {
      ++output.dropped_lines;
    }
    wake = output.awaiting_change;
    output.awaiting_change = false;
  }
  // Only a printer that waits for something to show is woken, once.
  if (wake) output.wake.notify_one();
}

// Sleeps until there is something to show: a run whose boards are silent costs
// no wake-up. The live lines are drawn at most once an interval, however fast
// the records come; plain lines go out as they come.
void StatusPrinter::Output::Run() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    awaiting_change = true;
    wake.wait(lock, [this] { return stopping || changed; });
    awaiting_change = false;
    bool last = stopping;
    std::string text;
    std::vector<BoardState> boards;
    const bool taken = Take(text, boards);
    lock.unlock();
    const bool shown = !taken || Show(text, boards);
    lock.lock();
    if (!shown) {
      closed = true;
      pending.clear();
      lock.unlock();
      on_closed();
      lock.lock();
      last = true;
    }
    if (last) break;
    if (mode == Mode::LiveLines) wake.wait_for(lock, kLiveInterval, [this] { return stopping; });
  }
  finished = true;
  finished_changed.notify_all();
}

bool StatusPrinter::Output::Take(std::string& text, std::vector<BoardState>& boards) {
  if (!changed || closed) return false;
  changed = false;
  if (mode == Mode::LiveLines) {
    boards = statistics.boards();
    return true;
  }
  text.swap(pending);
  if (dropped_lines > 0) {
    text += "(" + std::to_string(dropped_lines) + " lines not shown: stdout was not read)\n";
    dropped_lines = 0;
  }
  return true;
}

bool StatusPrinter::Output::Show(const std::string& text, const std::vector<BoardState>& boards) {
  if (mode == Mode::PlainLines) return text.empty() || WriteStdout(text);
  const std::size_t columns = screen->Columns();
  std::vector<std::string> lines;
  for (const BoardState& board : boards) lines.push_back(LiveLine(board, columns));
  return screen->Draw(lines);
}

}  // namespace tavrin_log
