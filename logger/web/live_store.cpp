#include "logger/web/live_store.h"

#include <algorithm>

#include "logger/web/json_text.h"

namespace tavrin_log {
namespace {

// Thinning keeps what draws the chart's gaps: the moments a port went or came.
bool MarksGap(RecordKind kind) {
  return kind == RecordKind::Start || kind == RecordKind::Stop || kind == RecordKind::PortLost ||
         kind == RecordKind::PortBack;
}

// Halves a full history: every second reading or checksum error goes, the marks of
// gaps stay, so the whole run stays drawn at a coarser grain.
void Thin(std::vector<StoredRecord>& history, std::size_t limit) {
  std::size_t kept = 0;
  bool drop_next = false;
  for (const StoredRecord& record : history) {
    if (!MarksGap(record.kind)) {
      drop_next = !drop_next;
      if (!drop_next) continue;
    }
    history[kept++] = record;
  }
  history.resize(kept);
  // A port that comes and goes without end still must not grow past the limit.
  if (history.size() >= limit) {
    history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() / 2));
  }
}

// The smallest limits that work: a ring of one record, and a history of two points,
// the fewest that thinning can bring under the limit.
StoreLimits Settled(StoreLimits limits) {
  limits.replay_records = std::max<std::size_t>(limits.replay_records, 1);
  limits.history_per_board = std::max<std::size_t>(limits.history_per_board, 2);
  return limits;
}

}  // namespace

LiveStore::LiveStore(StoreLimits limits) : limits_(Settled(limits)) {
  ring_.resize(limits_.replay_records);
}

void LiveStore::OnRecord(const Record& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  statistics_.OnRecord(record);
  if (record.port.empty()) return;
  StoredRecord stored;
  stored.seq = ++last_seq_;
  stored.time_ms = record.time_ms;
  stored.millivolts = record.millivolts;
  stored.board = BoardIndex(record.port);
  stored.kind = record.kind;
  stored.range_code = record.range_code;
  stored.negative = record.negative;
  ring_[(stored.seq - 1) % ring_.size()] = stored;
  board_last_seq_[stored.board] = stored.seq;
  KeepInHistory(histories_[stored.board], stored);
}

std::uint32_t LiveStore::BoardIndex(const std::string& port) {
  const auto found = board_of_port_.find(port);
  if (found != board_of_port_.end()) return found->second;
  board_of_port_.emplace(port, static_cast<std::uint32_t>(ports_.size()));
  ports_.push_back(port);
  port_json_.push_back(JsonText(port));
  histories_.emplace_back();
  board_last_seq_.push_back(0);
  return static_cast<std::uint32_t>(ports_.size() - 1);
}

void LiveStore::KeepInHistory(std::vector<StoredRecord>& history, const StoredRecord& record) const {
  if (history.size() >= limits_.history_per_board) Thin(history, limits_.history_per_board);
  history.push_back(record);
}

std::uint64_t LiveStore::last_seq() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_seq_;
}

std::vector<BoardState> LiveStore::Boards(std::uint64_t& last_seq) const {
  std::lock_guard<std::mutex> lock(mutex_);
  last_seq = last_seq_;
  return statistics_.boards();
}

bool LiveStore::History(const std::string& port, BoardHistory& history) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = board_of_port_.find(port);
  if (found == board_of_port_.end()) return false;
  history.last_seq = last_seq_;
  history.records = histories_[found->second];
  return true;
}

ReplayBatch LiveStore::Since(std::uint64_t seq, std::size_t max_records) const {
  ReplayBatch batch;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t oldest = last_seq_ > ring_.size() ? last_seq_ - ring_.size() + 1 : 1;
  if (seq > last_seq_) seq = last_seq_;
  if (seq + 1 < oldest) {
    batch.missed = true;
    batch.last_seq = last_seq_;
    return batch;
  }
  const std::uint64_t end = std::min<std::uint64_t>(last_seq_, seq + max_records);
  batch.last_seq = end;
  batch.records.reserve(static_cast<std::size_t>(end - seq));
  for (std::uint64_t s = seq + 1; s <= end; ++s) batch.records.push_back(ring_[(s - 1) % ring_.size()]);
  // A copy only when a board has come since the last one: a file of many
  // boards loaded, or a run starting, adds them all before any batch.
  if (!shared_port_json_ || shared_port_json_->size() != port_json_.size())
    shared_port_json_ = std::make_shared<const std::vector<std::string>>(port_json_);
  batch.port_json = shared_port_json_;
  return batch;
}

std::vector<BoardState> LiveStore::ChangedSince(std::uint64_t seq, std::uint64_t& last_seq) const {
  std::vector<BoardState> boards;
  std::lock_guard<std::mutex> lock(mutex_);
  last_seq = last_seq_;
  for (std::size_t board = 0; board < ports_.size(); ++board) {
    if (board_last_seq_[board] > seq) boards.push_back(*statistics_.Find(ports_[board]));
  }
  return boards;
}

}  // namespace tavrin_log
