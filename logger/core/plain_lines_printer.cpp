// The plain lines: one per record, as they come, for a pipe or a file.
#include <cstdint>
#include <string>

#include "logger/core/console.h"
#include "logger/core/lines_printer.h"
#include "logger/core/reading_text.h"
#include "logger/core/utc_time.h"

namespace tavrin_log {
namespace {

// Plain lines held for a reader that does not keep up; beyond this they are dropped.
constexpr std::size_t kMaxPendingBytes = 1 << 20;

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

class PlainLinesPrinter final : public LinesPrinter {
 public:
  void Add(const Record& record) override {
    if (pending_.size() < kMaxPendingBytes) {
      AppendPlainLine(record, pending_);
    } else {
      ++dropped_lines_;
    }
  }

  void Take() override {
    shown_.clear();
    shown_.swap(pending_);
    if (dropped_lines_ > 0) {
      shown_ += "(" + std::to_string(dropped_lines_) + " lines not shown: stdout was not read)\n";
      dropped_lines_ = 0;
    }
  }

  bool Show() override { return shown_.empty() || WriteStdout(shown_); }

  std::chrono::milliseconds interval() const override { return std::chrono::milliseconds(0); }

 private:
  std::string pending_;  // not yet taken
  std::uint64_t dropped_lines_ = 0;
  std::string shown_;  // as Take found it
};

}  // namespace

std::unique_ptr<LinesPrinter> MakePlainLinesPrinter() { return std::make_unique<PlainLinesPrinter>(); }

}  // namespace tavrin_log
