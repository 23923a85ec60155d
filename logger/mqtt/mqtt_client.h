// A connection to an MQTT broker as the logger's MQTT thread uses it; the real one
// is on libmosquitto (mosquitto_client.h), the tests' a fake. Every call but
// Wake is made on the MQTT thread, and the handler is called on it too, from
// within Run.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "logger/mqtt/mqtt_messages.h"

namespace tavrin_log {

class MqttClientHandler {
 public:
  // The broker accepted the connection.
  virtual void OnConnected() = 0;
  // An attempt failed or an open connection ended; refused: the broker said no
  // (a login, a TLS certificate), not just that it could not be reached.
  virtual void OnConnectionEnded(const std::string& reason, bool refused) = 0;
  virtual void OnMessage(const std::string& topic, const std::string& payload) = 0;

 protected:
  ~MqttClientHandler() = default;
};

class MqttClient {
 public:
  virtual ~MqttClient() = default;

  virtual void SetHandler(MqttClientHandler* handler) = 0;
  // Starts an attempt; its outcome comes to the handler from Run. False with a
  // reason when it cannot even start (the host name unknown).
  virtual bool Connect(std::string& error) = 0;
  virtual void Disconnect() = 0;
  // Hands the message over for sending; false when it was refused.
  virtual bool Publish(const MqttMessage& message) = 0;
  virtual void Subscribe(const std::string& topic) = 0;
  // Messages handed over and not yet written to the connection (QoS 0) or
  // acknowledged (QoS 1).
  virtual std::size_t InFlight() const = 0;
  // Does the connection's work, waiting for it at most max_wait, or until Wake.
  virtual void Run(std::chrono::milliseconds max_wait) = 0;
  // Ends a wait of Run at once. Any thread.
  virtual void Wake() = 0;
};

}  // namespace tavrin_log
