// The broker a run publishes to, as --mqtt gives it: mqtt://[USER@]HOST[:PORT]
// or mqtts://[USER@]HOST[:PORT]. A password never appears in it: it would be
// seen by every user in the list of processes.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin_log {

struct MqttBroker {
  bool tls = false;
  std::string user;  // empty: no login
  std::string host;  // an IPv6 address without its brackets
  std::uint16_t port = 0;

  // mqtt://HOST:PORT, the user left out: how messages name the broker.
  std::string Address() const;
};

constexpr std::uint16_t kMqttPort = 1883;
constexpr std::uint16_t kMqttsPort = 8883;

// False with a message saying what is wrong with text.
bool ParseMqttUrl(const std::string& text, MqttBroker& broker, std::string& error);

}  // namespace tavrin_log
