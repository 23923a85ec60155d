// The MQTT options of a recording run: --mqtt URL and the --mqtt-* options that
// shape what is published. Parsed in both builds; tavrin-log.exe refuses --mqtt.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "logger/mqtt/mqtt_url.h"

namespace tavrin_log {

constexpr const char* kDiscoveryOff = "off";

struct MqttOptions {
  std::string url;  // as given; empty: no MQTT
  MqttBroker broker;  // settled from url after parsing
  std::string ca_file;  // mqtts:// only; empty: the system's certificates
  std::string password_file;  // empty: TAVRIN_MQTT_PASSWORD, if set
  std::string topic;  // the prefix; empty: tavrin/HOSTNAME
  double every_seconds = 1.0;
  std::string discovery = "homeassistant";  // the discovery prefix, or kDiscoveryOff
};

// ports: the run's ports, bound as the logger's options hold them; two whose
// board names come out alike are a usage error with --mqtt.
void AddMqttOptions(CLI::App& app, MqttOptions& options, const std::vector<std::string>& ports);

}  // namespace tavrin_log
