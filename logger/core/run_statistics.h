// Running figures per board, taken from the record stream alone, so that the live
// status lines, the page, the metrics and a logged file viewed later agree.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "logger/core/alarm_limits.h"
#include "logger/core/record.h"

namespace tavrin_log {

struct BoardState {
  std::string port;
  bool up = false;
  bool lost = false;  // down because the port went away, not stopped
  bool has_reading = false;
  Record last_reading;  // valid when has_reading
  std::int32_t min_millivolts = 0;
  std::int32_t max_millivolts = 0;
  std::int64_t sum_millivolts = 0;
  std::uint64_t readings = 0;
  std::uint64_t checksum_errors = 0;
  std::uint64_t reconnects = 0;  // port-back events
  std::uint64_t dropped = 0;  // rows the file could not keep up with, as its overrun rows count them
  AlarmLevel alarm = AlarmLevel::None;  // raised by an alarm row, until its clear or a start
  Record alarm_record;  // the row that raised it, valid while raised

  double mean_millivolts() const {
    return readings == 0 ? 0.0 : static_cast<double>(sum_millivolts) / static_cast<double>(readings);
  }
};

// Not synchronised: the owner serialises OnRecord and the reads of boards().
class RunStatistics : public RecordSink {
 public:
  void OnRecord(const Record& record) override;

  // In the order the boards first appeared.
  const std::vector<BoardState>& boards() const { return boards_; }
  const BoardState* Find(const std::string& port) const;

 private:
  BoardState& StateOf(const std::string& port);

  std::vector<BoardState> boards_;
  // Every record looks its board up: by hash, however many boards there are.
  std::unordered_map<std::string, std::size_t> index_of_port_;
};

}  // namespace tavrin_log
