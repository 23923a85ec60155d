// What the logger publishes, as topics and payloads, apart from any connection:
//   PREFIX/status                 online / offline (retained; offline is the last will)
//   PREFIX/BOARD/availability     online / offline (retained): the port up, or lost or stopped
//   PREFIX/BOARD/state            {"time","volts","range","frames","checksum_errors"}
//   PREFIX/BOARD/alarm            ON / OFF (retained)
//   PREFIX/BOARD/event            every event row as JSON (QoS 1)
// and Home Assistant's discovery configs (retained) under the discovery prefix.
#pragma once

#include <string>
#include <vector>

#include "logger/core/run_statistics.h"
#include "logger/core/record.h"

namespace tavrin_log {

struct MqttMessage {
  std::string topic;
  std::string payload;
  int qos = 0;
  bool retain = false;
};

constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";

// What every topic and id of a run is made of.
struct MqttIdentity {
  std::string prefix;     // "tavrin/HOST"
  std::string discovery;  // "homeassistant"; empty: no discovery
  std::string host;       // topic-safe: part of the ids that stay the same across runs
  std::string version;    // the logger's, for the device block
  int expire_after_seconds = 3;
};

std::string StatusTopic(const MqttIdentity& identity);
// discovery/status, where Home Assistant says it has (re)started.
std::string DiscoveryStatusTopic(const MqttIdentity& identity);

// One board's topics and messages.
class BoardTopics {
 public:
  BoardTopics(const MqttIdentity& identity, const std::string& port);

  MqttMessage Availability(bool up) const;
  MqttMessage Alarm(bool raised) const;
  // The board's latest reading with its counts; board.has_reading must be true.
  MqttMessage State(const BoardState& board) const;
  MqttMessage Event(const Record& record) const;
  // The sensors (voltage, range, frames, checksum errors) and the alarm's binary sensor.
  std::vector<MqttMessage> Discovery(const MqttIdentity& identity) const;

  const std::string& name() const { return name_; }

 private:
  std::string port_;
  std::string name_;
  std::string base_;  // PREFIX/BOARD/
};

}  // namespace tavrin_log
