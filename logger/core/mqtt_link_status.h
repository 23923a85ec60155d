// The state of the run's link to an MQTT broker, as the page and the metrics
// show it; the MQTT part fills it, the web part only reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tavrin_log {

struct MqttLinkStatus {
  std::string broker;  // mqtt://HOST:PORT
  bool connected = false;
  std::uint64_t published = 0;  // messages handed to the connection
  std::uint64_t dropped = 0;    // events not published: more came than the broker took
};

// Asked on the page's thread; empty: the run publishes to no broker.
using MqttLinkStatusSource = std::function<MqttLinkStatus()>;

}  // namespace tavrin_log
