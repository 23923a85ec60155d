// The hand-over from the file's writer to the MQTT thread. A board's readings
// replace each other (only the latest is published); events wait in order up to
// a bound, past which they are counted as lost. Push is cheap and never waits
// for the MQTT thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "logger/core/run_statistics.h"
#include "logger/core/record.h"

namespace tavrin_log {

struct MqttUpdate {
  // The boards (by their index in the run) that changed since the last take.
  std::vector<std::pair<std::size_t, BoardState>> boards;
  std::vector<std::pair<std::size_t, Record>> events;  // by board, in their order
  std::uint64_t lost_events = 0;  // since the last take
};

class MqttQueue {
 public:
  // wake_on_readings: every reading row is published (--every), so it wakes the
  // MQTT thread as an event does; otherwise readings wait for the thread's timer.
  MqttQueue(const std::vector<std::string>& ports, std::size_t max_events, bool wake_on_readings);

  // Records of ports not in the run (a recovered file's) are left out. True when
  // the MQTT thread should be woken for this record.
  bool Push(const Record& record);

  // Moves out the changes, and at most max_events of the events waiting.
  void Take(MqttUpdate& update, std::size_t max_events);

 private:
  const std::size_t max_events_;
  const bool wake_on_readings_;
  std::vector<std::string> ports_;  // made valid UTF-8, as the records give them
  std::unordered_map<std::string, std::size_t> index_of_port_;

  std::mutex mutex_;
  RunStatistics statistics_;
  std::vector<bool> changed_;
  std::deque<std::pair<std::size_t, Record>> events_;
  std::uint64_t lost_events_ = 0;
};

}  // namespace tavrin_log
