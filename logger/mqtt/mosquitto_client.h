// MqttClient on libmosquitto's C API, driven by the MQTT thread itself: Run polls
// the connection's socket beside an eventfd that Wake writes, and hands the
// socket's work to libmosquitto (Linux only). What libmosquitto's callbacks
// report is told to the handler once libmosquitto has returned, so that the
// handler's publishing never runs inside libmosquitto's own locks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "logger/mqtt/mqtt_client.h"
#include "logger/mqtt/mqtt_url.h"

struct mosquitto;
struct mosquitto_message;

namespace tavrin_log {

struct MosquittoSettings {
  MqttBroker broker;
  std::string password;  // with broker.user; empty: none
  std::string ca_file;   // mqtts://: empty for the system's certificates
  std::string client_id;
  MqttMessage will;
  int keepalive_seconds = 15;
};

class MosquittoClient : public MqttClient {
 public:
  // Null with a message when libmosquitto refuses the settings (a CA file it cannot load).
  static std::unique_ptr<MosquittoClient> Make(const MosquittoSettings& settings, std::string& error);
  ~MosquittoClient() override;

  void SetHandler(MqttClientHandler* handler) override { handler_ = handler; }
  bool Connect(std::string& error) override;
  void Disconnect() override;
  bool Publish(const MqttMessage& message) override;
  void Subscribe(const std::string& topic) override;
  std::size_t InFlight() const override { return in_flight_; }
  void Run(std::chrono::milliseconds max_wait) override;
  void Wake() override;

 private:
  MosquittoClient(mosquitto* handle, int wake_fd, MosquittoSettings settings);

  struct Happened {
    enum class Kind { Connected, Ended, Message };
    Kind kind;
    std::string text;     // Ended: the reason; Message: the topic
    std::string payload;  // Message
    bool refused = false;  // Ended
  };

  // The end of an attempt or a connection, told once.
  void Ended(const std::string& reason, bool refused);
  void TellHandler();
  std::string ReasonOf(int code) const;

  static void OnConnect(mosquitto*, void* self, int code);
  static void OnDisconnect(mosquitto*, void* self, int code);
  static void OnPublish(mosquitto*, void* self, int message_id);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
  static void OnLog(mosquitto*, void* self, int level, const char* text);

  mosquitto* const handle_;
  const int wake_fd_;
  const MosquittoSettings settings_;
  MqttClientHandler* handler_ = nullptr;
  bool connected_once_ = false;  // the first attempt connects, the others reconnect
  bool open_ = false;            // an attempt or a connection whose end is not told yet
  std::size_t in_flight_ = 0;
  std::string last_error_;  // libmosquitto's last error line (OpenSSL's reason, say)
  std::vector<Happened> happened_;  // since the last TellHandler
};

}  // namespace tavrin_log
