/*
 * Builds a running MqttLink from the options, each step feeding the next: password, host name,
 * identity, client, link. If the password cannot be read or the client cannot be made, the reason
 * is reported and null returned before the link exists. One identity serves both the client's will
 * and the link, so they agree on the status topic.
 */
#include "logger/mqtt/mqtt_run.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "logger/core/report.h"
#include "logger/mqtt/mosquitto_client.h"
#include "logger/mqtt/mqtt_names.h"

namespace tavrin_log {
namespace {

constexpr const char* kPasswordVariable = "TAVRIN_MQTT_PASSWORD";

std::string HostName() {
  char name[256] = {};
  // The buffer starts zeroed and its last byte is never offered, so even a name cut short ends in
  // a null.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// The first line of the file, or TAVRIN_MQTT_PASSWORD; false with a message.
bool ReadPassword(const MqttOptions& options, std::string& password, std::string& error) {
  // A password file takes precedence over the variable. An unset variable is no error and gives an
  // empty password.
  if (options.password_file.empty()) {
    const char* variable = std::getenv(kPasswordVariable);
    password = variable == nullptr ? "" : variable;
    return true;
  }
  std::ifstream file(options.password_file);
  if (!file) {
    error = "cannot read the password file " + options.password_file + ": " + std::strerror(errno);
    return false;
  }
  // getline drops the '\n' but leaves the '\r' of a file with Windows line ends, which the next
  // line removes.
  std::getline(file, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

// The default prefix is built from identity.host, so that is set first. The expiry is rounded up
// to whole seconds: an interval of 0.5 gives 2, not 1.
MqttIdentity Identity(const MqttOptions& options, const std::string& host,
                      double state_interval_seconds) {
  MqttIdentity identity;
  identity.host = TopicSafe(host);
  identity.prefix = options.topic.empty() ? "tavrin/" + identity.host : options.topic;
  identity.discovery = options.discovery == kDiscoveryOff ? "" : options.discovery;
  identity.version = TAVRIN_VERSION;
  // Three states missed in a row: the logger or its board has stopped.
  identity.expire_after_seconds = static_cast<int>(std::ceil(3 * state_interval_seconds));
  return identity;
}

}  // namespace

std::unique_ptr<MqttLink> StartMqttLink(const MqttOptions& options, const LoggerOptions& logger) {
  std::string error;
  MosquittoSettings client;
  client.broker = options.broker;
  if (!ReadPassword(options, client.password, error)) {
    Report(error);
    return nullptr;
  }
  const std::string host = HostName();
  // With --every the rows come at that pace, so the expiry has to follow it rather than
  // --mqtt-every.
  const double interval = logger.every_seconds ? *logger.every_seconds : options.every_seconds;
  const MqttIdentity identity = Identity(options, host, interval);
  client.ca_file = options.ca_file;
  // A broker drops the older of two connections with the same client id; the process id keeps two
  // loggers on one host apart.
  client.client_id = "tavrin-log_" + identity.host + "_" + std::to_string(getpid());
  // The broker publishes the will itself when the connection ends without a clean disconnect.
  client.will = {StatusTopic(identity), kOffline, 1, true};
  auto mosquitto = MosquittoClient::Make(client, error);
  if (!mosquitto) {
    Report("cannot set up MQTT: " + error);
    return nullptr;
  }
  MqttLinkSettings settings;
  settings.each_reading = logger.every_seconds.has_value();
  settings.state_interval =
      std::chrono::milliseconds(static_cast<long long>(std::llround(options.every_seconds * 1000)));
  auto link = std::make_unique<MqttLink>(std::move(mosquitto), identity, logger.ports,
                                         options.broker.Address(), settings, Report);
  link->Start();
  return link;
}

}  // namespace tavrin_log
