// What the MQTT thread publishes and when, over a connected client: on each
// connect the logger's status, the discovery configs and every board's
// availability, alarm and latest state again; after that what changed, the
// states at most once per tick. Not synchronised: the MQTT thread alone uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logger/mqtt/mqtt_client.h"
#include "logger/mqtt/mqtt_messages.h"
#include "logger/mqtt/mqtt_queue.h"

namespace tavrin_log {

class MqttPublisher {
 public:
  MqttPublisher(MqttIdentity identity, const std::vector<std::string>& ports, MqttClient& client);

  // The connection is up: status online and the configs now, the rest at the next Publish.
  void OnConnected();
  void OnDisconnected() { connected_ = false; }
  // Home Assistant's "online" on its status topic asks for the configs again.
  void OnMessage(const std::string& topic, const std::string& payload);

  // Takes the update's boards and events in, to be published by the next Publish.
  void Take(MqttUpdate& update);
  // Publishes availability and alarm changes and the events; with states_due
  // also each board's state that changed since the last one sent.
  void Publish(bool states_due);
  // Status offline, at a clean end.
  void PublishOffline();

  std::uint64_t published() const { return published_; }
  std::uint64_t refused() const { return refused_; }

 private:
  struct Board {
    BoardTopics topics;
    std::optional<BoardState> latest;
    std::optional<bool> sent_up;
    std::optional<bool> sent_alarm;
    bool state_unsent = false;
  };

  void Send(const MqttMessage& message);
  void SendDiscovery();

  const MqttIdentity identity_;
  MqttClient& client_;
  std::vector<Board> boards_;
  std::vector<std::pair<std::size_t, Record>> events_;
  bool connected_ = false;
  std::uint64_t published_ = 0;
  std::uint64_t refused_ = 0;
};

}  // namespace tavrin_log
