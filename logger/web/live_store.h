// What the page, the JSON endpoints and the metrics are answered from: the run's
// statistics, a bounded history per board for the chart, and a ring of the latest
// records by sequence number for event streams that reconnect. Filled under a short
// lock by the recorder's writer thread, which hands the server every record (for a
// file viewed, by the loader before the server listens); read by the server's
// thread, which copies out what it needs and formats outside the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "logger/core/run_statistics.h"
#include "logger/core/record.h"

namespace tavrin_log {

// One record as kept here; the port is the board's index in the store.
struct StoredRecord {
  std::uint64_t seq = 0;  // 1 for the first record of the run
  std::int64_t time_ms = 0;
  std::int32_t millivolts = 0;
  std::uint32_t board = 0;
  RecordKind kind = RecordKind::Reading;
  std::uint8_t range_code = 0;
  bool negative = false;  // the board's sign, which a negative zero's millivolts cannot hold
};

struct StoreLimits {
  std::size_t replay_records = 1 << 16;      // the ring for reconnecting streams
  std::size_t history_per_board = 1 << 14;   // the chart's points per board, thinned when full
};

// The records after a sequence number, with the state of every board they touch.
struct ReplayBatch {
  bool missed = false;  // some were already dropped from the ring: start over
  std::uint64_t last_seq = 0;  // the newest record the batch covers
  std::vector<StoredRecord> records;
  // The name of every board, by index, as a JSON string; shared with the store,
  // which makes a new list rather than change it once a board is added.
  std::shared_ptr<const std::vector<std::string>> port_json;
};

struct BoardHistory {
  std::uint64_t last_seq = 0;  // the run's newest record when the copy was made
  std::vector<StoredRecord> records;
};

class LiveStore : public RecordSink {
 public:
  explicit LiveStore(StoreLimits limits = {});

  // Records without a port (a recovered file) belong to no board and are not kept.
  void OnRecord(const Record& record) override;

  std::uint64_t last_seq() const;
  std::vector<BoardState> Boards(std::uint64_t& last_seq) const;
  // False for a port the run does not know.
  bool History(const std::string& port, BoardHistory& history) const;
  // At most max_records records after seq.
  ReplayBatch Since(std::uint64_t seq, std::size_t max_records) const;
  // The boards with a record after seq.
  std::vector<BoardState> ChangedSince(std::uint64_t seq, std::uint64_t& last_seq) const;

 private:
  std::uint32_t BoardIndex(const std::string& port);
  void KeepInHistory(std::vector<StoredRecord>& history, const StoredRecord& record) const;

  const StoreLimits limits_;
  mutable std::mutex mutex_;
  RunStatistics statistics_;
  std::vector<std::string> ports_;
  std::vector<std::string> port_json_;  // each board's name escaped once, for the event stream
  // What the replay batches share: port_json_ as it was at the last batch.
  mutable std::shared_ptr<const std::vector<std::string>> shared_port_json_;
  std::unordered_map<std::string, std::uint32_t> board_of_port_;  // every record looks its board up
  std::vector<std::vector<StoredRecord>> histories_;
  std::vector<std::uint64_t> board_last_seq_;
  std::vector<StoredRecord> ring_;  // record seq at (seq - 1) % size
  std::uint64_t last_seq_ = 0;
};

}  // namespace tavrin_log
