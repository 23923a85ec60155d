// What the server answers to a request, decided apart from the sockets: a body, the
// CSV file being written, or the event stream. Only GET and HEAD read, and nothing
// writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logger/core/alarm_limits.h"
#include "logger/core/mqtt_link_status.h"
#include "logger/web/live_store.h"
#include "logger/web/web_json.h"

namespace tavrin_log {

struct WebSettings {
  ServeMode mode = ServeMode::Live;
  std::string csv_path;  // empty: no /log.csv
  std::vector<PortLimits> limits;  // the boards' alarm limits (none when viewing a file)
  // The names a request's Host may give, any port; empty: any Host. While bound to a
  // loopback address, a page of another site that points its own name at that
  // address must not read the log, so only the loopback names are served then.
  std::vector<std::string> hosts;
  MqttLinkStatusSource mqtt_status;  // empty: the run publishes to no MQTT broker
};

struct WebRequest {
  std::string_view method;
  std::string_view target;
  std::string_view host;           // the Host header, empty when absent
  std::string_view last_event_id;  // the header of a reconnecting event stream, empty when absent
};

struct Reply {
  enum class Kind { Body, CsvFile, EventStream };
  Kind kind = Kind::Body;
  unsigned status = 200;
  std::string content_type;
  std::string body;
  std::uint64_t stream_after = 0;  // EventStream: the sequence number it starts after
};

// {"error": message}: every answer that is an error.
Reply ErrorReply(unsigned status, const std::string& message);

// HEAD is answered as GET; the connection leaves the body out.
Reply Answer(const WebRequest& request, const LiveStore& store, const WebSettings& settings);

// The names served while bound to a loopback address: localhost, 127.0.0.1 and [::1],
// and own_host, the bound address as the printed URL gives it.
std::vector<std::string> LoopbackHosts(const std::string& own_host);

}  // namespace tavrin_log
