/*
 * Folds the record stream into one BoardState per port. StateOf finds or creates the entry, and
 * OnRecord updates its counts, extremes and up, lost and alarm flags in place. The map holds
 * positions in the vector rather than pointers, so they stay good when the vector grows and moves
 * its elements.
 */
#include "logger/core/run_statistics.h"

#include <algorithm>

namespace tavrin_log {

void RunStatistics::OnRecord(const Record& record) {
  // A recovered file is no board's event.
  if (record.kind == RecordKind::Recovered) return;
  BoardState& board = StateOf(record.port);
  switch (record.kind) {
    case RecordKind::Reading:
      board.up = true;
      // The first reading seeds both extremes; compared with the initial 0, a board reading 1200
      // and 1300 would keep a minimum of 0. has_reading is therefore set only after both.
      board.min_millivolts =
          board.has_reading ? std::min(board.min_millivolts, record.millivolts) : record.millivolts;
      board.max_millivolts =
          board.has_reading ? std::max(board.max_millivolts, record.millivolts) : record.millivolts;
      board.sum_millivolts += record.millivolts;
      ++board.readings;
      board.has_reading = true;
      board.last_reading = record;
      break;
    case RecordKind::ChecksumError:
      ++board.checksum_errors;
      break;
    case RecordKind::Start:
      board.up = true;
      board.lost = false;
      board.alarm = AlarmLevel::None;  // a new run judges again
      break;
    case RecordKind::AlarmLow:
    case RecordKind::AlarmHigh:
      board.alarm = record.kind == RecordKind::AlarmLow ? AlarmLevel::Low : AlarmLevel::High;
      board.alarm_record = record;
      break;
    case RecordKind::AlarmClear:
      board.alarm = AlarmLevel::None;
      break;
    case RecordKind::PortBack:
      board.up = true;
      board.lost = false;
      ++board.reconnects;
      break;
    case RecordKind::PortLost:
      // The alarm stays as it was: a loss of the port neither raises nor clears it.
      board.up = false;
      board.lost = true;
      break;
    case RecordKind::Stop:
      board.up = false;
      board.lost = false;
      break;
    case RecordKind::Overrun:
      board.dropped += record.dropped;
      break;
    case RecordKind::Recovered:
      break;
  }
}

const BoardState* RunStatistics::Find(const std::string& port) const {
  const auto found = index_of_port_.find(port);
  // Points into the vector: a new board's first record may reallocate it and leave the pointer
  // dangling.
  return found == index_of_port_.end() ? nullptr : &boards_[found->second];
}

BoardState& RunStatistics::StateOf(const std::string& port) {
  // Looked up first: an emplace makes (and drops) a node with a copy of the name
  // for every record.
  const auto found = index_of_port_.find(port);
  if (found != index_of_port_.end()) return boards_[found->second];
  // The size before the push_back is the new entry's index.
  index_of_port_.emplace(port, boards_.size());
  boards_.push_back(BoardState{});
  boards_.back().port = port;
  return boards_.back();
}

}  // namespace tavrin_log
