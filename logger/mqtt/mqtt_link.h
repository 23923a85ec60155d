// The run's link to an MQTT broker: a record sink that hands each record to a
// queue, and one MQTT thread that connects, publishes, and reconnects with a
// back-off from 1 s to 30 s. The recording never waits for it: a broker that is
// down, goes away or stalls costs the queue's bound in events, never a row.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logger/core/mqtt_link_status.h"
#include "logger/core/record.h"
#include "logger/mqtt/mqtt_client.h"
#include "logger/mqtt/mqtt_publisher.h"
#include "logger/mqtt/mqtt_queue.h"

namespace tavrin_log {

struct MqttLinkSettings {
  std::chrono::milliseconds state_interval{1000};  // the states' tick
  bool each_reading = false;  // every reading row at once (--every), no tick
  std::chrono::milliseconds first_retry{1000};
  std::chrono::milliseconds last_retry{30000};
  // A broker that takes the connection and never answers is given up on after this.
  std::chrono::milliseconds connect_timeout{10000};
  // At the end: how long the last messages may take to leave.
  std::chrono::milliseconds final_flush{2000};
  std::size_t max_in_flight = 1024;
  std::size_t max_queued_events = 4096;
};

class MqttLink final : public RecordSink, private MqttClientHandler {
 public:
  // say: a message for stderr, without the program's prefix.
  MqttLink(std::unique_ptr<MqttClient> client, MqttIdentity identity,
           const std::vector<std::string>& ports, std::string broker_address,
           MqttLinkSettings settings, std::function<void(const std::string&)> say);
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  void Start();
  void OnRecord(const Record& record) override;
  // After the last record: publishes what is left and the status offline,
  // disconnects, and ends the thread. Also done by the destructor.
  void Finish();

  MqttLinkStatus Status() const;

 private:
  enum class State { Down, Connecting, Up };
  using Clock = std::chrono::steady_clock;

  void Run();
  void RunOnce(Clock::time_point now);
  void Attempt(Clock::time_point now);
  void PublishDue(Clock::time_point now, bool all);
  void SayLostEvents(std::uint64_t lost);
  void End();
  std::chrono::milliseconds Wait(Clock::time_point now) const;

  void OnConnected() override;
  void OnConnectionEnded(const std::string& reason, bool refused) override;
  void OnMessage(const std::string& topic, const std::string& payload) override;

  const std::unique_ptr<MqttClient> client_;
  const std::string broker_;
  const MqttLinkSettings settings_;
  const std::function<void(const std::string&)> say_;
  MqttQueue queue_;
  MqttPublisher publisher_;  // the MQTT thread's, as is all below but the atomics

  State state_ = State::Down;
  bool ever_up_ = false;
  bool outage_told_ = false;
  bool loss_told_ = false;
  std::chrono::milliseconds retry_;
  Clock::time_point next_attempt_;
  Clock::time_point connect_deadline_;
  Clock::time_point next_tick_;
  MqttUpdate update_;

  std::atomic<bool> finishing_{false};
  std::atomic<bool> connected_{false};
  std::atomic<std::uint64_t> published_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::thread thread_;
};

}  // namespace tavrin_log
