#include "logger/web/web_json.h"

#include <charconv>

#include "logger/core/reading_text.h"
#include "logger/web/json_text.h"

namespace tavrin_log {
namespace {

using nlohmann::json;

std::string_view KindText(RecordKind kind) {
  return kind == RecordKind::Reading ? std::string_view("reading") : EventText(kind);
}

json OptionalMillivolts(const std::optional<std::int32_t>& millivolts) {
  return millivolts ? json(*millivolts) : json(nullptr);
}

// The limits the run set for the board; null where it set none.
json LimitsJson(const AlarmLimits* limits) {
  // A board with no entry and an entry whose any() is false both give null.
  if (limits == nullptr || !limits->any()) return nullptr;
  return {{"low_millivolts", OptionalMillivolts(limits->low_mv)},
          {"high_millivolts", OptionalMillivolts(limits->high_mv)},
          {"hysteresis_millivolts", limits->hysteresis_mv},
          {"hold_ms", limits->hold_ms}};
}

// The alarm raised, with the row that raised it; null while there is none.
json AlarmJson(const BoardState& board) {
  if (board.alarm == AlarmLevel::None) return nullptr;
  return {{"kind", board.alarm == AlarmLevel::Low ? "low" : "high"},
          {"since", board.alarm_record.time_ms},
          {"millivolts", board.alarm_record.millivolts},
          {"volts", VoltsText(board.alarm_record)},
          {"range", RangeName(board.alarm_record.range_code)}};
}

json BoardJson(const BoardState& board, const std::vector<PortLimits>& limits) {
  json out = {{"port", board.port},
              {"state", board.up ? "up" : board.lost ? "lost" : "stopped"},
              {"frames", board.readings},
              {"checksum_errors", board.checksum_errors},
              {"reconnects", board.reconnects},
              {"dropped", board.dropped},
              {"limits", LimitsJson(FindLimits(limits, board.port))},
              {"alarm", AlarmJson(board)}};
  if (board.has_reading) {
    out["reading"] = {{"time", board.last_reading.time_ms},
                      {"millivolts", board.last_reading.millivolts},
                      {"volts", VoltsText(board.last_reading)},
                      {"range", RangeName(board.last_reading.range_code)}};
    out["min_millivolts"] = board.min_millivolts;
    out["max_millivolts"] = board.max_millivolts;
    out["mean_millivolts"] = board.mean_millivolts();
  } else {
    out["reading"] = nullptr;
    out["min_millivolts"] = nullptr;
    out["max_millivolts"] = nullptr;
    out["mean_millivolts"] = nullptr;
  }
  return out;
}

// Any signed number's digits, for the event stream's records.
char* PutNumber(char* out, std::int64_t value) {
  return std::to_chars(out, out + 20, value).ptr;
}

// The parts of a record around its port: numbers of 20 characters at most, the
// longest kind's name, the volts and the range's name, and the names of the fields.
constexpr std::size_t kRecordPartsSize = 160;

// The event stream's hot path, at every record of every board for every batch: the
// record written straight into a buffer of its own and appended in two pieces, its
// port as the store escaped it once. The volts go as text too, since a negative
// zero's millivolts cannot carry the board's sign.
void AppendRecordJson(const StoredRecord& record, const std::string& port_json, std::string& out) {
  char parts[kRecordPartsSize];
  char* at = PutText(parts, "{\"seq\":");
  at = PutDigits(at, record.seq, 1);
  at = PutText(at, ",\"port\":");
  out.append(parts, at);
  out += port_json;
  at = PutText(parts, ",\"kind\":\"");
  at = PutText(at, KindText(record.kind));
  at = PutText(at, "\",\"time\":");
  at = PutNumber(at, record.time_ms);
  if (CarriesReading(record.kind)) {
    at = PutText(at, ",\"millivolts\":");
    at = PutNumber(at, record.millivolts);
    at = PutText(at, ",\"volts\":\"");
    at = PutMillivolts(at, record.millivolts, record.negative);
    at = PutText(at, "\",\"range\":\"");
    at = PutRange(at, record.range_code);
    *at++ = '"';
  }
  *at++ = '}';
  out.append(parts, at);
}

void AppendMessage(const char* event, std::uint64_t id, const json& data, std::string& out) {
  // An id of 0 means none: the board messages pass it, so they leave the client's last event id,
  // and with it the place to resume from, unchanged.
  if (id != 0) out += "id: " + std::to_string(id) + "\n";
  if (event != nullptr) out += std::string("event: ") + event + "\n";
  out += "data: ";
  out += JsonText(data);
  // The blank line ends the message; without it the client would go on collecting fields.
  out += "\n\n";
}

}  // namespace

std::string StatusJson(ServeMode mode, bool has_csv, std::uint64_t last_seq,
                       const std::vector<BoardState>& boards,
                       const std::vector<PortLimits>& limits, const MqttLinkStatus* mqtt) {
  json list = json::array();
  for (const BoardState& board : boards) list.push_back(BoardJson(board, limits));
  json status = {{"mode", mode == ServeMode::Live ? "live" : "view"},
                 {"seq", last_seq},
                 {"csv", has_csv},
                 {"boards", std::move(list)}};
  if (mqtt != nullptr) {
    status["mqtt"] = {{"broker", mqtt->broker},
                      {"connected", mqtt->connected},
                      {"published", mqtt->published},
                      {"dropped", mqtt->dropped}};
  }
  return JsonText(status);
}

std::string HistoryJson(const std::string& port, const BoardHistory& history, std::int64_t since_ms) {
  json records = json::array();
  for (const StoredRecord& record : history.records) {
    if (record.time_ms < since_ms) continue;
    if (CarriesReading(record.kind)) {
      records.push_back(
          {record.time_ms, KindText(record.kind), record.millivolts, RangeName(record.range_code)});
    } else {
      records.push_back({record.time_ms, KindText(record.kind)});
    }
  }
  return JsonText(json{{"port", port}, {"seq", history.last_seq}, {"records", std::move(records)}});
}

std::string EventStreamText(const ReplayBatch& batch) {
  std::string out;
  if (batch.missed) {
    AppendMessage("reset", batch.last_seq, json::object(), out);
    return out;
  }
  if (batch.records.empty()) return out;
  out.reserve(batch.records.size() * 128 + 32);
  out += "id: " + std::to_string(batch.records.back().seq) + "\ndata: [";
  for (const StoredRecord& record : batch.records) {
    if (&record != &batch.records.front()) out += ',';
    AppendRecordJson(record, (*batch.port_json)[record.board], out);
  }
  out += "]\n\n";
  return out;
}

std::string BoardsEventText(const std::vector<BoardState>& boards,
                            const std::vector<PortLimits>& limits) {
  std::string out;
  for (const BoardState& board : boards) AppendMessage("board", 0, BoardJson(board, limits), out);
  return out;
}

}  // namespace tavrin_log
