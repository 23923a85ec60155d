// What the server answers to a request, decided apart from the sockets: a body, the
// CSV file being written, or the event stream. Only GET reads, and nothing writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logger/core/alarm_limits.h"
#include "logger/web/live_store.h"
#include "logger/web/web_json.h"

namespace tavrin_log {

struct WebSettings {
  ServeMode mode = ServeMode::Live;
  std::string csv_path;  // empty: no /log.csv
  std::vector<PortLimits> limits;  // the boards' alarm limits (none when viewing a file)
};

struct Reply {
  enum class Kind { Body, CsvFile, EventStream };
  Kind kind = Kind::Body;
  unsigned status = 200;
  std::string content_type;
  std::string body;
  std::uint64_t stream_after = 0;  // EventStream: the sequence number it starts after
};

// {"error": message}: the body of every answer that is an error.
std::string ErrorBody(const std::string& message);

// last_event_id: the header of a reconnecting event stream, empty when absent.
Reply Answer(std::string_view method, std::string_view target, std::string_view last_event_id,
             const LiveStore& store, const WebSettings& settings);

}  // namespace tavrin_log
