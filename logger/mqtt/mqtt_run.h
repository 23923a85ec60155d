// Starting the MQTT link of a recording run from its options: the password read,
// the topics and ids settled from the host name, the client made.
#pragma once

#include <memory>

#include "logger/core/command_line.h"
#include "logger/mqtt/mqtt_link.h"
#include "logger/mqtt/mqtt_options.h"

namespace tavrin_log {

// The link, its thread started; null after a message on stderr when it cannot
// start (the password file unreadable, a CA file libmosquitto refuses). A
// broker that cannot be reached is no reason: the link keeps trying.
std::unique_ptr<MqttLink> StartMqttLink(const MqttOptions& mqtt, const LoggerOptions& logger);

}  // namespace tavrin_log
