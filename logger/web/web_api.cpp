/*
 * Turns one request into a Reply without touching a socket. Answer settles which host is being
 * asked, refuses a name that is not served, then the method, then a malformed target, and only
 * then picks a handler by exact path. The handlers read the LiveStore and WebSettings they are
 * given and return either a finished body or just a kind, which leaves the CSV file or the event
 * stream for the connection to send. Errors found here go through ErrorReply, so they share one
 * JSON form.
 */
#include "logger/web/web_api.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "logger/web/json_text.h"
#include "logger/web/page_assets.h"
#include "logger/web/prometheus_text.h"
#include "logger/web/request_target.h"

namespace tavrin_log {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kEventStreamType = "text/event-stream; charset=utf-8";

Reply JsonReply(unsigned status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.content_type = kJsonType;
  reply.body = std::move(body);
  return reply;
}

// The boards and last_seq come from one call to the store, so the number sent as seq belongs to
// the states beside it. A page can hand it back as since to /events and carry on from this
// snapshot.
Reply Status(const LiveStore& store, const WebSettings& settings) {
  std::uint64_t last_seq = 0;
  const std::vector<BoardState> boards = store.Boards(last_seq);
  if (!settings.mqtt_status)
    return JsonReply(200, StatusJson(settings.mode, !settings.csv_path.empty(), last_seq, boards, settings.limits));
  // Kept in a local because StatusJson takes a pointer, which has to stay valid until the text is
  // built.
  const MqttLinkStatus mqtt = settings.mqtt_status();
  return JsonReply(200, StatusJson(settings.mode, !settings.csv_path.empty(), last_seq, boards,
                                   settings.limits, &mqtt));
}

// Here since is a time in milliseconds, while in Events it is a sequence number. Without it the
// filter starts at 0.
Reply Readings(const RequestTarget& target, const LiveStore& store) {
  const auto port = target.query.find("port");
  if (port == target.query.end()) return ErrorReply(400, "the port parameter is missing");
  std::uint64_t since = 0;
  const auto since_text = target.query.find("since");
  // ParseCount yields an unsigned number, but record times are signed. A value above INT64_MAX
  // would turn negative in the cast below and let every record through, so it is refused first.
  if (since_text != target.query.end() &&
      (!ParseCount(since_text->second, since) || since > INT64_MAX)) {
    return ErrorReply(400, "since must be milliseconds since 1970-01-01 UTC");
  }
  BoardHistory history;
  if (!store.History(port->second, history)) return ErrorReply(404, "no board on port " + port->second);
  return JsonReply(200, HistoryJson(port->second, history, static_cast<std::int64_t>(since)));
}

Reply Metrics(const LiveStore& store, const WebSettings& settings) {
  std::uint64_t last_seq = 0;
  Reply reply;
  reply.content_type = kPrometheusContentType;
  reply.body = PrometheusText(store.Boards(last_seq), settings.limits);
  if (settings.mqtt_status) reply.body += MqttPrometheusText(settings.mqtt_status());
  return reply;
}

// A new stream starts after ?since= (the page's snapshot), a reconnecting one after
// the last id it saw, and one with neither from now on. A position beyond this run
// (a page left open while the logger was started again) starts from now as well.
Reply Events(const RequestTarget& target, std::string_view last_event_id, const LiveStore& store) {
  Reply reply;
  reply.kind = Reply::Kind::EventStream;
  reply.content_type = kEventStreamType;
  const auto since = target.query.find("since");
  // The header goes before the query: a reconnecting browser repeats the URL it first opened,
  // whose since is by then older than the last id it received.
  if (!last_event_id.empty()) {
    if (!ParseCount(last_event_id, reply.stream_after)) return ErrorReply(400, "Last-Event-ID must be a number");
  } else if (since != target.query.end()) {
    if (!ParseCount(since->second, reply.stream_after)) return ErrorReply(400, "since must be a sequence number");
  } else {
    reply.stream_after = store.last_seq();
  }
  // With last_seq at 20, since=500 becomes 20; left at 500, the stream would wait for records
  // numbered past 500 and pass over those in between.
  reply.stream_after = std::min(reply.stream_after, store.last_seq());
  return reply;
}

// Only the kind is set, with no body or content type.
Reply CsvFile(const WebSettings& settings) {
  if (settings.csv_path.empty()) return ErrorReply(404, "this run writes no CSV file");
  Reply reply;
  reply.kind = Reply::Kind::CsvFile;
  return reply;
}

Reply Asset(const PageAsset& asset) {
  Reply reply;
  reply.content_type = asset.content_type;
  // Copied by size, not as a C string, so a zero byte within an asset does not cut it short.
  reply.body.assign(reinterpret_cast<const char*>(asset.data), asset.size);
  return reply;
}

// Host names compare without regard to case. The sizes must match first, since std::equal reads as
// many characters of b as a has; the casts keep a negative char away from tolower, where it is
// undefined.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The Host header's name without its port: "[::1]:8080" is "[::1]".
std::string_view HostName(std::string_view host) {
  const std::size_t colon = host.rfind(':');
  // A bracket after the last colon means the colon is part of an IPv6 address, so "[::1]" comes
  // back whole, whereas "localhost:8080" is cut to "localhost".
  if (colon == std::string_view::npos || host.find(']', colon) != std::string_view::npos) return host;
  const std::string_view port = host.substr(colon + 1);
  const bool digits = std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits ? host.substr(0, colon) : host;
}

// An absent Host header gives an empty name, which matches none of the loopback names and is
// refused, unless the list is empty and any host goes.
bool HostServed(std::string_view host, const std::vector<std::string>& hosts) {
  if (hosts.empty()) return true;
  const std::string_view name = HostName(host);
  return std::any_of(hosts.begin(), hosts.end(), [name](const std::string& served) { return SameName(name, served); });
}

}  // namespace

Reply ErrorReply(unsigned status, const std::string& message) {
  return JsonReply(status, JsonText({{"error", message}}));
}

std::vector<std::string> LoopbackHosts(const std::string& own_host) {
  std::vector<std::string> hosts = {"localhost", "127.0.0.1", "[::1]"};
  if (std::find(hosts.begin(), hosts.end(), own_host) == hosts.end()) hosts.push_back(own_host);
  return hosts;
}

Reply Answer(const WebRequest& request, const LiveStore& store, const WebSettings& settings) {
  std::string_view host = request.host;
  std::string origin(request.target);
  // A target in absolute form carries its own host, which replaces the Host header for the check
  // below, and origin is cut down to the path and query.
  if (IsAbsoluteForm(request.target) && !SplitAbsoluteForm(request.target, host, origin)) {
    return ErrorReply(400, "malformed request target");
  }
  if (!HostServed(host, settings.hosts)) {
    return ErrorReply(403, "this server answers only to localhost, 127.0.0.1 and [::1]");
  }
  if (request.method != "GET" && request.method != "HEAD") return ErrorReply(405, "only GET and HEAD are served");
  RequestTarget target;
  if (!ParseRequestTarget(origin, target)) return ErrorReply(400, "malformed request target");
  const std::string_view last_event_id = request.last_event_id;
  if (target.path == "/api/status") return Status(store, settings);
  if (target.path == "/api/readings") return Readings(target, store);
  if (target.path == "/metrics") return Metrics(store, settings);
  if (target.path == "/events") return Events(target, last_event_id, store);
  if (target.path == "/log.csv") return CsvFile(settings);
  // Assets are looked up last, so a fixed route wins over an asset of the same path.
  if (const PageAsset* asset = FindPageAsset(target.path)) return Asset(*asset);
  return ErrorReply(404, "no such page: " + target.path);
}

}  // namespace tavrin_log
