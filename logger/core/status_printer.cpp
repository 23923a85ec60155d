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

// " ALARM LOW since 14:35:00 UTC at 10.400 V", marked to be shown in red; empty
// while the board is in no alarm.
std::string AlarmText(const BoardState& board) {
  if (board.alarm == AlarmLevel::None) return std::string();
  std::string text(1, kAlarmMark);
  text += board.alarm == AlarmLevel::Low ? "  ALARM LOW since " : "  ALARM HIGH since ";
  const std::string time = FormatUtcTime(board.alarm_record.time_ms);  // ...T14:35:00.123Z
  text += time.substr(11, 8) + " UTC at " + Volts(board.alarm_record.millivolts) + " V";
  return text;
}

// One board's live line: port, reading, range, minimum, maximum, mean, frames,
// checksum errors, state, and the alarm.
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
  return text + AlarmText(board);
}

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

StatusPrinter::StatusPrinter(Mode mode, std::FILE* out)
    : mode_(mode), out_(out), screen_(mode == Mode::LiveLines ? MakeLiveScreen(out) : nullptr) {}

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
      AppendPlainLine(record, pending_);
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
    std::vector<std::string> live_lines;
    bool last = false;
    bool changed = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (mode_ == Mode::LiveLines)
        wake_.wait_for(lock, kLiveInterval, [this] { return stopping_; });
      else
        wake_.wait(lock, [this] { return stopping_ || changed_; });
      last = stopping_;
      changed = TakeOutput(output, live_lines);
    }
    const bool shown =
        !changed || (mode_ == Mode::LiveLines ? screen_->Draw(live_lines) : WritePlain(output));
    if (!shown) {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      pending_.clear();
    }
    if (last) return;
  }
}

bool StatusPrinter::WritePlain(const std::string& text) {
  return text.empty() ||
         (std::fwrite(text.data(), 1, text.size(), out_) == text.size() && std::fflush(out_) == 0);
}

bool StatusPrinter::TakeOutput(std::string& text, std::vector<std::string>& live_lines) {
  if (!changed_) return false;
  changed_ = false;
  if (mode_ == Mode::LiveLines) {
    for (const BoardState& board : statistics_.boards()) live_lines.push_back(LiveLine(board));
    return true;
  }
  text.swap(pending_);
  if (dropped_lines_ > 0) {
    text += "(" + std::to_string(dropped_lines_) + " lines not shown: stdout was not read)\n";
    dropped_lines_ = 0;
  }
  return true;
}

}  // namespace tavrin_log
