#include "logger/core/status_printer.h"

#include <chrono>

#include "logger/core/csv_format.h"

namespace tavrin_log {
namespace {

// Rewriting the live lines more often only costs the terminal's time.
constexpr std::chrono::milliseconds kLiveInterval{250};
// Plain lines held for a reader that does not keep up; beyond this they are dropped.
constexpr std::size_t kMaxPendingBytes = 1 << 20;

std::string Volts(double millivolts) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", millivolts / 1000.0);
  return text;
}

const char* StateText(const BoardState& board) {
  if (board.up) return "up";
  return board.lost ? "port lost" : "stopped";
}

}  // namespace

std::string LiveLine(const BoardState& board) {
  const bool has = board.has_reading;
  char text[256];
  std::snprintf(text, sizeof text,
                "%-24s %9s V %-7s min %9s max %9s mean %9s frames %8llu checksum errors %4llu  %s",
                board.port.c_str(), has ? Volts(board.last_reading.millivolts).c_str() : "--",
                has ? RangeText(board.last_reading.range_code).c_str() : "--",
                has ? Volts(board.min_millivolts).c_str() : "--",
                has ? Volts(board.max_millivolts).c_str() : "--",
                has ? Volts(board.mean_millivolts()).c_str() : "--",
                static_cast<unsigned long long>(board.frames),
                static_cast<unsigned long long>(board.checksum_errors), StateText(board));
  return text;
}

std::string PlainLine(const Record& record) {
  std::string line = FormatUtcTime(record.time_ms);
  if (!record.port.empty()) line += " " + record.port;
  if (record.kind == RecordKind::Reading) {
    line += " " + Volts(record.millivolts) + " V " + RangeText(record.range_code);
  } else {
    line += " ";
    line += EventText(record.kind);
  }
  return line + "\n";
}

void StatusPrinter::Start() {
  thread_ = std::thread([this] { Run(); });
}

void StatusPrinter::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void StatusPrinter::OnRecord(const Record& record) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    changed_ = true;
    if (mode_ == Mode::LiveLines) {
      statistics_.OnRecord(record);
    } else if (pending_.size() < kMaxPendingBytes) {
      pending_ += PlainLine(record);
    } else {
      ++dropped_lines_;
    }
  }
  // The live lines wait for their interval; a plain line goes out at once.
  if (mode_ == Mode::PlainLines) wake_.notify_one();
}

void StatusPrinter::Run() {
  for (;;) {
    std::string output;
    bool last = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (mode_ == Mode::LiveLines)
        wake_.wait_for(lock, kLiveInterval, [this] { return stopping_; });
      else
        wake_.wait(lock, [this] { return stopping_ || changed_; });
      last = stopping_;
      output = TakeOutput();
    }
    if (!output.empty() && (std::fwrite(output.data(), 1, output.size(), out_) != output.size() ||
                            std::fflush(out_) != 0)) {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      pending_.clear();
    }
    if (last) return;
  }
}

std::string StatusPrinter::TakeOutput() {
  if (!changed_) return {};
  changed_ = false;
  if (mode_ == Mode::LiveLines) return LiveText();
  std::string output;
  output.swap(pending_);
  if (dropped_lines_ > 0) {
    output += "(" + std::to_string(dropped_lines_) + " lines not shown: stdout was not read)\n";
    dropped_lines_ = 0;
  }
  return output;
}

// Back to the first live line, then each line rewritten and the rest of it cleared.
std::string StatusPrinter::LiveText() {
  std::string text;
  if (lines_drawn_ > 0) text += "\x1b[" + std::to_string(lines_drawn_) + "A";
  for (const BoardState& board : statistics_.boards()) text += "\r" + LiveLine(board) + "\x1b[K\n";
  lines_drawn_ = statistics_.boards().size();
  return text;
}

}  // namespace tavrin_log
