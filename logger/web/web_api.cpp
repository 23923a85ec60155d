#include "logger/web/web_api.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "logger/web/page_assets.h"
#include "logger/web/prometheus_text.h"
#include "logger/web/request_target.h"

namespace tavrin_log {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

Reply JsonReply(unsigned status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.content_type = kJsonType;
  reply.body = std::move(body);
  return reply;
}

Reply Error(unsigned status, const std::string& message) {
  return JsonReply(status, ErrorBody(message));
}

Reply Status(const LiveStore& store, const WebSettings& settings) {
  std::uint64_t last_seq = 0;
  const std::vector<BoardState> boards = store.Boards(last_seq);
  return JsonReply(200, StatusJson(settings.mode, !settings.csv_path.empty(), last_seq, boards, settings.limits));
}

Reply Readings(const RequestTarget& target, const LiveStore& store) {
  const auto port = target.query.find("port");
  if (port == target.query.end()) return Error(400, "the port parameter is missing");
  std::uint64_t since = 0;
  const auto since_text = target.query.find("since");
  if (since_text != target.query.end() &&
      (!ParseCount(since_text->second, since) || since > INT64_MAX)) {
    return Error(400, "since must be milliseconds since 1970-01-01 UTC");
  }
  BoardHistory history;
  if (!store.History(port->second, history)) return Error(404, "no board on port " + port->second);
  return JsonReply(200, HistoryJson(port->second, history, static_cast<std::int64_t>(since)));
}

Reply Metrics(const LiveStore& store, const WebSettings& settings) {
  std::uint64_t last_seq = 0;
  Reply reply;
  reply.content_type = kPrometheusContentType;
  reply.body = PrometheusText(store.Boards(last_seq), settings.limits);
  return reply;
}

// A new stream starts after ?since= (the page's snapshot), a reconnecting one after
// the last id it saw, and one with neither from now on. A position beyond this run
// (a page left open while the logger was started again) starts from now as well.
Reply Events(const RequestTarget& target, std::string_view last_event_id, const LiveStore& store) {
  Reply reply;
  reply.kind = Reply::Kind::EventStream;
  const auto since = target.query.find("since");
  if (!last_event_id.empty()) {
    if (!ParseCount(last_event_id, reply.stream_after)) return Error(400, "Last-Event-ID must be a number");
  } else if (since != target.query.end()) {
    if (!ParseCount(since->second, reply.stream_after)) return Error(400, "since must be a sequence number");
  } else {
    reply.stream_after = store.last_seq();
  }
  reply.stream_after = std::min(reply.stream_after, store.last_seq());
  return reply;
}

Reply CsvFile(const WebSettings& settings) {
  if (settings.csv_path.empty()) return Error(404, "this run writes no CSV file");
  Reply reply;
  reply.kind = Reply::Kind::CsvFile;
  return reply;
}

Reply Asset(const PageAsset& asset) {
  Reply reply;
  reply.content_type = asset.content_type;
  reply.body.assign(reinterpret_cast<const char*>(asset.data), asset.size);
  return reply;
}

}  // namespace

std::string ErrorBody(const std::string& message) { return nlohmann::json{{"error", message}}.dump(); }

Reply Answer(std::string_view method, std::string_view target_text, std::string_view last_event_id,
             const LiveStore& store, const WebSettings& settings) {
  if (method != "GET") return Error(405, "only GET is served");
  RequestTarget target;
  if (!ParseRequestTarget(target_text, target)) return Error(400, "malformed request target");
  if (target.path == "/api/status") return Status(store, settings);
  if (target.path == "/api/readings") return Readings(target, store);
  if (target.path == "/metrics") return Metrics(store, settings);
  if (target.path == "/events") return Events(target, last_event_id, store);
  if (target.path == "/log.csv") return CsvFile(settings);
  if (const PageAsset* asset = FindPageAsset(target.path)) return Asset(*asset);
  return Error(404, "no such page: " + target.path);
}

}  // namespace tavrin_log
