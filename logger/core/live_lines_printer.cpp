// The live lines: the run's figures per board, drawn a few times a second,
// fitted to the terminal's width.
#include <string>
#include <vector>

#include "logger/core/console.h"
#include "logger/core/lines_printer.h"
#include "logger/core/live_line.h"
#include "logger/core/run_statistics.h"

namespace tavrin_log {
namespace {

// Rewriting the live lines more often only costs the terminal's time.
constexpr std::chrono::milliseconds kLiveInterval{250};

class LiveLinesPrinter final : public LinesPrinter {
 public:
  void Add(const Record& record) override { statistics_.OnRecord(record); }
  void Take() override { shown_ = statistics_.boards(); }

  bool Show() override {
    const std::size_t columns = screen_->Columns();
    std::vector<std::string> lines;
    for (const BoardState& board : shown_) lines.push_back(LiveLine(board, columns));
    return screen_->Draw(lines);
  }

  std::chrono::milliseconds interval() const override { return kLiveInterval; }

 private:
  RunStatistics statistics_;
  std::vector<BoardState> shown_;  // as Take found them
  const std::unique_ptr<LiveScreen> screen_ = MakeLiveScreen();
};

}  // namespace

std::unique_ptr<LinesPrinter> MakeLiveLinesPrinter() { return std::make_unique<LiveLinesPrinter>(); }

}  // namespace tavrin_log
