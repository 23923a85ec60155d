/*
 * Runs the connection as a small state machine on a thread of its own: Down until next_attempt_,
 * Connecting until the broker answers or connect_deadline_ passes, then Up. Each pass of Run acts
 * on what is due in RunOnce and then sleeps in the client's Run, from which the handler methods
 * change the state. Records cross over through queue_, and Status reads atomics, so neither
 * touches the thread's own members. Start must come before Finish for anything to be published,
 * and Finish leaves the last messages to End.
 */
#include "logger/mqtt/mqtt_link.h"

#include <algorithm>

#include "logger/core/guarded.h"

namespace tavrin_log {
namespace {

using std::chrono::milliseconds;

// The longest the thread sleeps with nothing due: only a bound, as a record
// or the end wakes it.
constexpr milliseconds kIdleWait{1000};

}  // namespace

MqttLink::MqttLink(std::unique_ptr<MqttClient> client, MqttIdentity identity,
                   const std::vector<std::string>& ports, std::string broker_address,
                   MqttLinkSettings settings, std::function<void(const std::string&)> say)
    : client_(std::move(client)),
      broker_(std::move(broker_address)),
      settings_(settings),
      say_(std::move(say)),
      queue_(ports, settings.max_queued_events, settings.each_reading),
      publisher_(std::move(identity), ports, *client_),
      retry_(settings.first_retry) {
  client_->SetHandler(this);
}

MqttLink::~MqttLink() { Finish(); }

void MqttLink::Start() {
  // The times are set before the thread exists, since afterwards they belong to it and no lock
  // guards them. An attempt due now makes the first pass connect at once.
  next_attempt_ = Clock::now();
  next_tick_ = next_attempt_ + settings_.state_interval;
  thread_ = std::thread([this] { Run(); });
}

void MqttLink::OnRecord(const Record& record) {
  if (queue_.Push(record)) client_->Wake();
}

void MqttLink::Finish() {
  // A link never started, or already finished, has nothing to join, so the destructor may call
  // this after an explicit Finish.
  if (!thread_.joinable()) return;
  // Set before the wake, so that the woken thread sees it when it tests the loop again.
  finishing_ = true;
  client_->Wake();
  thread_.join();
}

MqttLinkStatus MqttLink::Status() const {
  return {broker_, connected_.load(), published_.load(), dropped_.load()};
}

void MqttLink::Run() {
  while (!finishing_) {
    RunGuarded("the MQTT link", [this] {
      const Clock::time_point now = Clock::now();
      RunOnce(now);
      client_->Run(Wait(now));
    });
  }
  RunGuarded("the MQTT link's end", [this] { End(); });
}

void MqttLink::RunOnce(Clock::time_point now) {
  if (state_ == State::Down && now >= next_attempt_) Attempt(now);
  if (state_ == State::Connecting && now >= connect_deadline_) {
    // Disconnect makes the client silent about this attempt, so its end is reported here by hand;
    // that sets the state to Down and plans the retry.
    client_->Disconnect();
    OnConnectionEnded("no answer within " + std::to_string(settings_.connect_timeout.count() / 1000) + " s",
                      false);
  }
  if (state_ == State::Up) PublishDue(now, false);
}

void MqttLink::Attempt(Clock::time_point now) {
  std::string error;
  if (!client_->Connect(error)) {
    OnConnectionEnded(error, false);
    return;
  }
  // Up is not set here: Connect has just started the attempt, and OnConnected comes from a later
  // client_->Run.
  state_ = State::Connecting;
  connect_deadline_ = now + settings_.connect_timeout;
}

// all: everything waiting, whatever the connection holds already (at the end).
void MqttLink::PublishDue(Clock::time_point now, bool all) {
  const std::size_t in_flight = client_->InFlight();
  // With a limit of 1024 and 1000 in flight there is room for 24 events; with 1100 the comparison
  // gives 0 where the unsigned subtraction would wrap.
  const std::size_t room = all ? SIZE_MAX
                               : settings_.max_in_flight > in_flight ? settings_.max_in_flight - in_flight
                                                                     : 0;
  queue_.Take(update_, room);
  SayLostEvents(update_.lost_events);
  publisher_.Take(update_);
  bool states_due = all || settings_.each_reading;
  if (now >= next_tick_) {
    states_due = true;
    // A tick missed (the thread held up) is not made up for with a burst.
    next_tick_ = std::max(next_tick_ + settings_.state_interval, now);
  }
  // A connection that cannot take more keeps its states for the next tick.
  publisher_.Publish(states_due && (all || in_flight < settings_.max_in_flight));
  published_ = publisher_.published();
}

void MqttLink::SayLostEvents(std::uint64_t lost) {
  if (lost == 0) return;
  // Told once in a run, as nothing resets loss_told_; the count goes on growing.
  if (!loss_told_) {
    say_("MQTT: more events came than the broker " + broker_ +
         " took; events are being dropped (counted in tavrin_mqtt_dropped_total)");
    loss_told_ = true;
  }
  dropped_ += lost;
}

// Waits no longer than the next thing due.
std::chrono::milliseconds MqttLink::Wait(Clock::time_point now) const {
  Clock::time_point until = now + kIdleWait;
  if (state_ == State::Down) until = std::min(until, next_attempt_);
  if (state_ == State::Connecting) until = std::min(until, connect_deadline_);
  if (state_ == State::Up && !settings_.each_reading) until = std::min(until, next_tick_);
  // Rounded up, as a remainder of 0.4 ms cut to 0 would make the thread spin until the time came.
  // Something overdue gives a negative span, which becomes 0.
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(until - now));
}

void MqttLink::End() {
  if (state_ == State::Up) {
    PublishDue(Clock::now(), true);
    // Needed because a broker discards the will on a clean disconnect, so offline has to be sent
    // as a message, after the last events.
    publisher_.PublishOffline();
    published_ = publisher_.published();
    const Clock::time_point deadline = Clock::now() + settings_.final_flush;
    // Stops early once nothing is in flight or the connection ends, which OnConnectionEnded
    // reports from inside client_->Run by changing state_.
    while (state_ == State::Up && client_->InFlight() > 0 && Clock::now() < deadline)
      client_->Run(std::chrono::ceil<milliseconds>(deadline - Clock::now()));
  }
  client_->Disconnect();
  connected_ = false;
}

void MqttLink::OnConnected() {
  state_ = State::Up;
  connected_ = true;
  retry_ = settings_.first_retry;
  outage_told_ = false;
  say_(std::string(ever_up_ ? "connected again to" : "publishing to") + " the MQTT broker " + broker_);
  ever_up_ = true;
  publisher_.OnConnected();
  published_ = publisher_.published();
}

void MqttLink::OnConnectionEnded(const std::string& reason, bool refused) {
  const bool was_up = state_ == State::Up;
  state_ = State::Down;
  connected_ = false;
  publisher_.OnDisconnected();
  // The wait is used first and doubled after: 1, 2, 4, 8 and 16 s, then 30 rather than 32.
  // OnConnected sets it back to the first.
  next_attempt_ = Clock::now() + retry_;
  retry_ = std::min(retry_ * 2, settings_.last_retry);
  // One message for each outage, worded after its first failure; later failed retries stay quiet
  // until a connection has come up again.
  if (finishing_ || outage_told_) return;
  outage_told_ = true;
  if (was_up)
    say_("lost the MQTT broker " + broker_ + " (" + reason + "); recording goes on, reconnecting");
  else if (refused)
    say_("the MQTT broker " + broker_ + " refused the connection: " + reason +
         "; recording goes on, retrying");
  else
    say_("cannot reach the MQTT broker " + broker_ + " (" + reason +
         "); recording goes on, retrying");
}

void MqttLink::OnMessage(const std::string& topic, const std::string& payload) {
  publisher_.OnMessage(topic, payload);
}

}  // namespace tavrin_log
