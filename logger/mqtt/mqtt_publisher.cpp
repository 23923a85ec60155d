/*
 * Turns board updates into MQTT messages and remembers for each board what went out, so that a
 * later call sends only the differences. Take stores what it is given whether or not there is a
 * connection; Publish leaves it all in place until OnConnected has been called. Send passes each
 * message to the client and counts it as published or refused.
 */
#include "logger/mqtt/mqtt_publisher.h"

namespace tavrin_log {

MqttPublisher::MqttPublisher(MqttIdentity identity, const std::vector<std::string>& ports,
                             MqttClient& client)
    : identity_(std::move(identity)), client_(client) {
  // boards_ keeps the order of ports, because the indices in an MqttUpdate point straight into it.
  for (const std::string& port : ports) boards_.push_back(Board{BoardTopics(identity_, port), {}, {}, {}, false});
}

void MqttPublisher::OnConnected() {
  connected_ = true;
  Send({StatusTopic(identity_), kOnline, 1, true});
  if (!identity_.discovery.empty()) {
    client_.Subscribe(DiscoveryStatusTopic(identity_));
    SendDiscovery();
  }
  // A broker restarted without its retained messages has forgotten them all.
  for (Board& board : boards_) {
    // An empty optional differs from both true and false, so the next Publish sends both values
    // whatever they are.
    board.sent_up.reset();
    board.sent_alarm.reset();
    board.state_unsent = board.latest && board.latest->has_reading;
  }
}

void MqttPublisher::OnMessage(const std::string& topic, const std::string& payload) {
  if (!identity_.discovery.empty() && topic == DiscoveryStatusTopic(identity_) && payload == kOnline)
    SendDiscovery();
}

void MqttPublisher::Take(MqttUpdate& update) {
  for (auto& [index, state] : update.boards) {
    Board& board = boards_[index];
    // A state still waiting stays marked, even when the new update brings no reading.
    board.state_unsent = board.state_unsent || state.has_reading;
    board.latest = std::move(state);
  }
  events_.insert(events_.end(), update.events.begin(), update.events.end());
}

void MqttPublisher::Publish(bool states_due) {
  if (!connected_) return;
  for (Board& board : boards_) {
    if (!board.latest) continue;
    const bool up = board.latest->up;
    const bool alarm = board.latest->alarm != AlarmLevel::None;
    if (board.sent_up != up) Send(board.topics.Availability(up));
    if (board.sent_alarm != alarm) Send(board.topics.Alarm(alarm));
    board.sent_up = up;
    board.sent_alarm = alarm;
  }
  for (const auto& [index, event] : events_) Send(boards_[index].topics.Event(event));
  events_.clear();
  // States that are not due keep their mark, so three readings between two due calls give one
  // message, with the last.
  if (!states_due) return;
  for (Board& board : boards_) {
    if (!board.state_unsent) continue;
    Send(board.topics.State(*board.latest));
    board.state_unsent = false;
  }
}

void MqttPublisher::PublishOffline() {
  if (connected_) Send({StatusTopic(identity_), kOffline, 1, true});
}

void MqttPublisher::Send(const MqttMessage& message) {
  if (client_.Publish(message))
    ++published_;
  else
    ++refused_;
}

void MqttPublisher::SendDiscovery() {
  for (const Board& board : boards_) {
    for (const MqttMessage& config : board.topics.Discovery(identity_)) Send(config);
  }
}

}  // namespace tavrin_log
