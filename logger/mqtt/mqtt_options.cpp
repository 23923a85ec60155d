/*
 * Puts the MQTT options on the CLI11 app, in one form for Windows and in another for other
 * systems. Outside Windows, validators judge each value on its own while the command line is
 * parsed. Settle runs once the parse is complete, checks what depends on several options together
 * and fills options.broker, which the validators leave alone. What either finds wrong surfaces as
 * a CLI11 validation error.
 */
#include "logger/mqtt/mqtt_options.h"

#include "logger/core/command_line.h"
#include "logger/core/utf8_text.h"
#include "logger/mqtt/mqtt_names.h"

namespace tavrin_log {

#ifdef _WIN32
// libmosquitto has no build for Windows here: tavrin-log.exe says so rather than
// taking the option and publishing nothing.
void AddMqttOptions(CLI::App& app, MqttOptions& options, const std::vector<std::string>&) {
  // CLI11 takes a non-empty string from a validator as its error, so this one refuses whatever
  // value is given.
  const CLI::Validator unavailable(
      [](std::string&) {
        return std::string("MQTT is not available in tavrin-log.exe (only in tavrin-log on Linux); "
                           "see README.txt");
      },
      "URL");
  app.add_option("--mqtt", options.url, "MQTT output: only in tavrin-log on Linux (see README.txt)")
      ->option_text("URL")
      ->check(unavailable);
}
#else
namespace {

// An empty string means that the value passes. The broker parsed here is thrown away; Settle
// parses the same text again into options.broker.
const CLI::Validator kMqttUrl(
    [](std::string& text) {
      MqttBroker broker;
      std::string error;
      return ParseMqttUrl(text, broker, error) ? std::string() : error;
    },
    "URL");

const CLI::Validator kTopicPrefix(
    [](std::string& text) {
      std::string error;
      return CheckTopicPrefix(text, error) ? std::string() : error;
    },
    "PREFIX");

// The || binds tighter than the ?:, so "off" passes without the topic check, and anything else
// must be a valid prefix.
const CLI::Validator kDiscoveryPrefix(
    [](std::string& text) {
      std::string error;
      return text == kDiscoveryOff || CheckTopicPrefix(text, error) ? std::string() : error;
    },
    "PREFIX");

// After parsing: the broker settled, and what only the options together can say.
void Settle(MqttOptions& options, const std::vector<std::string>& ports) {
  // Without a URL the checks below do not apply, so ports with clashing board names are no error
  // then.
  if (options.url.empty()) return;
  std::string error;
  ParseMqttUrl(options.url, options.broker, error);  // checked by its validator
  if (!options.ca_file.empty() && !options.broker.tls)
    throw CLI::ValidationError("--mqtt-ca", "applies only to an mqtts:// broker");
  if (!options.password_file.empty() && options.broker.user.empty())
    throw CLI::ValidationError("--mqtt-password-file", "needs a user: mqtt://USER@HOST");
  int first = 0;
  // A negative result means no clash. Otherwise first and the result are the indices of the two
  // ports to name in the message.
  const int alike = BoardNamesAlike(ports, first);
  if (alike >= 0) {
    throw CLI::ValidationError(
        "PORT", ValidUtf8(ports[first]) + " and " + ValidUtf8(ports[alike]) +
                    " would have the same name on MQTT (" + BoardTopicName(ports[alike]) + ")");
  }
}

}  // namespace

void AddMqttOptions(CLI::App& app, MqttOptions& options, const std::vector<std::string>& ports) {
  // Kept for the needs() calls below, which make any of the other options a usage error without
  // this one.
  CLI::Option* mqtt =
      app.add_option("--mqtt", options.url,
                     "publish readings and alarms to the MQTT broker at mqtt://[USER@]HOST[:PORT] "
                     "(1883) or mqtts://... (8883); the password from TAVRIN_MQTT_PASSWORD or "
                     "--mqtt-password-file")
          ->option_text("URL")
          ->check(kMqttUrl);
  app.add_option("--mqtt-ca", options.ca_file,
                 "trust the broker's certificate by this CA file (default: the system's)")
      ->option_text("FILE")
      ->check(CLI::ExistingFile)
      ->needs(mqtt);
  app.add_option("--mqtt-password-file", options.password_file,
                 "the broker's password: the first line of FILE")
      ->option_text("FILE")
      ->check(CLI::ExistingFile)
      ->needs(mqtt);
  app.add_option("--mqtt-topic", options.topic,
                 "the topics' prefix (default: tavrin/HOSTNAME)")
      ->option_text("PREFIX")
      ->check(kTopicPrefix)
      ->needs(mqtt);
  app.add_option("--mqtt-every", options.every_seconds,
                 "publish a board's latest reading at most this often (default 1; with --every, "
                 "each mean row)")
      ->option_text("SECONDS")
      ->check(SecondsFrom(0.1, "0.1"))
      ->needs(mqtt);
  app.add_option("--mqtt-discovery", options.discovery,
                 "Home Assistant's discovery prefix (default homeassistant), or off")
      ->option_text("PREFIX|off")
      ->check(kDiscoveryPrefix)
      ->needs(mqtt);
  // The callback holds references, so options and ports must still exist when the app parses. The
  // ports are read only then, not while the options are being added.
  app.parse_complete_callback([&options, &ports] { Settle(options, ports); });
}
#endif

}  // namespace tavrin_log
