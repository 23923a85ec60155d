/*
 * Builds topics and payloads as plain values; nothing here sends them. A BoardTopics fixes a
 * board's topic base once, and its methods add the last level and choose QoS and retention.
 * Entities is the table from which Discovery makes one config per entity. Its templates name keys
 * of the JSON that State writes, and its leaves name the topics of State and Alarm, so these have
 * to change together.
 */
#include "logger/mqtt/mqtt_messages.h"

#include "logger/core/reading_text.h"
#include "logger/core/utc_time.h"
#include "logger/core/utf8_text.h"
#include "logger/mqtt/mqtt_names.h"
#include "logger/web/json_text.h"

namespace tavrin_log {
namespace {

using nlohmann::json;

// Divides by 1000.0 to keep the fraction: 12345 mV gives 12.345.
json Volts(const Record& record) { return record.millivolts / 1000.0; }

// The fields a discovered entity reads its value from, beyond those all share.
struct Entity {
  const char* component;  // "sensor", "binary_sensor"
  // Part of unique_id and of the config topic, so a changed value shows up in Home Assistant as a
  // new entity, while the retained config of the old one stays at the broker.
  const char* object;     // the id's last part
  const char* name;
  const char* leaf;       // the topic it reads: "state" or "alarm"
  json fields;
};

std::vector<Entity> Entities() {
  return {
      {"sensor", "voltage", "Voltage", "state",
       {{"value_template", "{{ value_json.volts }}"},
        {"device_class", "voltage"},
        {"unit_of_measurement", "V"},
        {"state_class", "measurement"},
        {"suggested_display_precision", 3}}},
      {"sensor", "range", "Range", "state",
       {{"value_template", "{{ value_json.range }}"}, {"device_class", "enum"}}},
      {"sensor", "frames", "Frames", "state",
       {{"value_template", "{{ value_json.frames }}"},
        {"state_class", "total_increasing"},
        {"entity_category", "diagnostic"}}},
      {"sensor", "checksum_errors", "Checksum errors", "state",
       {{"value_template", "{{ value_json.checksum_errors }}"},
        {"state_class", "total_increasing"},
        {"entity_category", "diagnostic"}}},
      {"binary_sensor", "alarm", "Alarm", "alarm",
       {{"device_class", "problem"}, {"payload_on", "ON"}, {"payload_off", "OFF"}}},
  };
}

}  // namespace

std::string StatusTopic(const MqttIdentity& identity) { return identity.prefix + "/status"; }

std::string DiscoveryStatusTopic(const MqttIdentity& identity) {
  return identity.discovery + "/status";
}

// Port "/dev/ttyUSB0" under prefix "tavrin/pi" gives the base "tavrin/pi/ttyUSB0/". The port
// itself is kept for people to read, in events and the device name; JSON text must be UTF-8, hence
// ValidUtf8.
BoardTopics::BoardTopics(const MqttIdentity& identity, const std::string& port)
    : port_(ValidUtf8(port)), name_(BoardTopicName(port)), base_(identity.prefix + "/" + name_ + "/") {}

MqttMessage BoardTopics::Availability(bool up) const {
  // Retained, so that a subscriber who comes later learns the present value at once.
  return {base_ + "availability", up ? kOnline : kOffline, 1, true};
}

MqttMessage BoardTopics::Alarm(bool raised) const {
  return {base_ + "alarm", raised ? "ON" : "OFF", 1, true};
}

MqttMessage BoardTopics::State(const BoardState& board) const {
  const json state = {{"time", FormatUtcTime(board.last_reading.time_ms)},
                      {"volts", Volts(board.last_reading)},
                      {"range", RangeName(board.last_reading.range_code)},
                      {"frames", board.readings},
                      {"checksum_errors", board.checksum_errors}};
  // QoS 0 and not retained: a lost state is replaced by the next one, and an old reading is not
  // handed to a new subscriber as if it were current.
  return {base_ + "state", JsonText(state), 0, false};
}

MqttMessage BoardTopics::Event(const Record& record) const {
  json event = {{"time", FormatUtcTime(record.time_ms)},
                {"port", port_},
                {"event", std::string(EventText(record.kind))}};
  // Volts and range are left out for the other kinds, so a reader must not expect these keys in
  // every event.
  if (CarriesReading(record.kind)) {
    event["volts"] = Volts(record);
    event["range"] = RangeName(record.range_code);
  }
  if (record.kind == RecordKind::Overrun) event["dropped"] = record.dropped;
  // QoS 1 has the broker acknowledge it, as no later message repeats an event; a subscriber may
  // see one twice.
  return {base_ + "event", JsonText(event), 1, false};
}

std::vector<MqttMessage> BoardTopics::Discovery(const MqttIdentity& identity) const {
  // Host "pi" and board "ttyUSB0" give "tavrin_pi_ttyUSB0". The same id in every config groups the
  // entities under one device.
  const std::string device_id = "tavrin_" + identity.host + "_" + name_;
  const json device = {{"identifiers", {device_id}},
                       {"name", "Tavrin " + port_},
                       {"model", "DC voltmeter board"},
                       {"manufacturer", "Tavrin"},
                       {"sw_version", identity.version}};
  // The doubled braces make an array of two objects; with one pair less, the JSON library would
  // read the two pairs as a single object with the key "topic" twice.
  const json availability = {{{"topic", StatusTopic(identity)}},
                             {{"topic", base_ + "availability"}}};
  std::vector<MqttMessage> configs;
  for (const Entity& entity : Entities()) {
    json config = entity.fields;
    config["name"] = entity.name;
    config["unique_id"] = device_id + "_" + entity.object;
    config["state_topic"] = base_ + entity.leaf;
    config["availability"] = availability;
    // "all" asks for online on both topics: a stopped logger or a lost port alone is enough to
    // make the entity unavailable.
    config["availability_mode"] = "all";
    config["device"] = device;
    // A reading that stops coming (the logger frozen, the broker's will not
    // yet given) shows as unavailable rather than as a value that stays.
    if (std::string(entity.leaf) == "state") config["expire_after"] = identity.expire_after_seconds;
    // The voltage config, for example, goes to
    // "homeassistant/sensor/tavrin_pi_ttyUSB0/voltage/config"; retained, so Home Assistant finds
    // it after its own restart.
    configs.push_back({identity.discovery + "/" + entity.component + "/" + device_id + "/" +
                           entity.object + "/config",
                       JsonText(config), 1, true});
  }
  return configs;
}

}  // namespace tavrin_log
