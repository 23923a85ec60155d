/*
 * Takes a broker URL apart from the outside in and puts one together again for messages.
 * ParseMqttUrl removes the scheme, a trailing '/' and the user, then leaves the host and port to
 * ParseHostPort. The first error ends the parse, and broker may then be partly filled. Hosts are
 * judged by their characters alone; no name is looked up.
 */
#include "logger/mqtt/mqtt_url.h"

#include <algorithm>

namespace tavrin_log {
namespace {

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A host name or an IPv4 address: letters, digits, '-', '.' and '_' (which some
// local names carry). Anything else (a path, a query, a space) is a typing error.
bool IsHostName(const std::string& host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

// This checks characters, not form: "1:2" passes, while a zone such as "%eth0" does not.
bool IsIpv6(const std::string& host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
  });
}

// "HOST[:PORT]" or "[V6]:PORT" into broker; false with a message.
bool ParseHostPort(const std::string& text, MqttBroker& broker, std::string& error) {
  std::string port_text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // The comma operator sets error first and then makes false the value returned.
    if (close == std::string::npos) return error = "an IPv6 address lacks its ']'", false;
    // For "[::1]:1884" close is 4, so the host is "::1" and rest is ":1884".
    broker.host = text.substr(1, close - 1);
    if (!IsIpv6(broker.host)) return error = "'" + broker.host + "' is not an IPv6 address", false;
    const std::string rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return error = "only :PORT may follow the host", false;
    if (!rest.empty()) port_text = rest.substr(1);
    if (rest == ":") return error = "the port after ':' is missing", false;
  } else {
    // The first colon splits the text, so an IPv6 address needs its brackets: a bare "::1" leaves
    // the host empty and is refused.
    const std::size_t colon = text.find(':');
    broker.host = text.substr(0, colon);
    if (colon != std::string::npos) {
      port_text = text.substr(colon + 1);
      if (port_text.empty()) return error = "the port after ':' is missing", false;
    }
    if (broker.host.empty()) return error = "the host is missing", false;
    if (!IsHostName(broker.host)) {
      return error = "'" + broker.host + "' is not a host name (only HOST[:PORT] may follow the scheme)",
             false;
    }
  }
  // Without a port, broker.port keeps the scheme's default, which ParseMqttUrl has to set before
  // calling this.
  if (port_text.empty()) return true;
  // The order matters: stoul is reached only with one to five digits, so it can neither throw nor
  // overflow. "99999" is then refused by its value, and "00080" is taken as 80.
  if (!AllDigits(port_text) || port_text.size() > 5 || std::stoul(port_text) == 0 ||
      std::stoul(port_text) > 65535) {
    return error = "'" + port_text + "' is not a port from 1 to 65535", false;
  }
  broker.port = static_cast<std::uint16_t>(std::stoul(port_text));
  return true;
}

}  // namespace

std::string MqttBroker::Address() const {
  const std::string shown_host = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return std::string(tls ? "mqtts://" : "mqtt://") + shown_host + ":" + std::to_string(port);
}

bool ParseMqttUrl(const std::string& text, MqttBroker& broker, std::string& error) {
  // Resetting first keeps a user or tls flag from an earlier parse out of this result.
  broker = MqttBroker{};
  std::string rest;
  if (text.rfind("mqtt://", 0) == 0) {
    rest = text.substr(7);
  } else if (text.rfind("mqtts://", 0) == 0) {
    broker.tls = true;
    rest = text.substr(8);
  } else {
    error = "'" + text + "' is not mqtt://[USER@]HOST[:PORT] or mqtts://[USER@]HOST[:PORT]";
    return false;
  }
  broker.port = broker.tls ? kMqttsPort : kMqttPort;
  // A trailing '/' is how many write a URL; nothing may follow it.
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  // The last '@' ends the user, so "a@b@host" gives the user "a@b".
  const std::size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    broker.user = rest.substr(0, at);
    rest = rest.substr(at + 1);
    // A colon in the user is taken for a password, as in "user:secret@host"; the message does not
    // quote the text, so the password is not repeated there.
    if (broker.user.find(':') != std::string::npos) {
      error = "no password in the URL: it would show in the list of processes; give it in "
              "TAVRIN_MQTT_PASSWORD or --mqtt-password-file";
      return false;
    }
    if (broker.user.empty()) return error = "the user before '@' is missing", false;
  }
  if (!ParseHostPort(rest, broker, error)) {
    error = "in '" + text + "': " + error;
    return false;
  }
  return true;
}

}  // namespace tavrin_log
