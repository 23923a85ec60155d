#include "logger/web/web_server.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "logger/core/dated_file_name.h"
#include "logger/core/guarded.h"
#include "logger/web/event_stream.h"
#include "logger/web/http_session.h"
#include "logger/web/loopback_address.h"
#include "logger/web/server_core.h"
#include "logger/web/socket_error_text.h"

namespace tavrin_log {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The records one stream is handed at a time; one far behind catches up over
// several rounds instead of in one huge text.
constexpr std::size_t kMaxBatchRecords = 4096;
// Records are handed on at most this often, so that at 64 boards a stream gets a
// hundred writes a second rather than one per record.
constexpr std::chrono::milliseconds kFlushInterval{10};
// The boards' figures (minimum, mean, counts) change with every reading, but are
// read by people: they go out a few times a second while records come.
constexpr std::chrono::milliseconds kTickInterval{250};
// A comment line on every stream this often, so a vanished client is found even
// when no board sends anything; while none does, the ticker sleeps this long.
constexpr std::chrono::seconds kHeartbeatInterval{15};

std::string HostForUrl(const asio::ip::address& address) {
  return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

}  // namespace

WebServer::Core::Core(WebServerOptions options)
    : options_(std::move(options)),
      store_(options_.limits),
      work_(asio::make_work_guard(io_)),
      acceptor_(io_),
      flush_timer_(io_),
      ticker_(io_) {}

WebServer::Core::~Core() { Stop(); }

bool WebServer::Core::Start(std::string& error) {
  const std::string where = options_.address.host + ":" + std::to_string(options_.address.port);
  boost::system::error_code code;
  tcp::resolver resolver(io_);
  const auto endpoints = resolver.resolve(options_.address.host, std::to_string(options_.address.port),
                                          tcp::resolver::passive | tcp::resolver::numeric_service, code);
  if (code || endpoints.empty()) {
    error = "cannot serve on " + where + ": " + (code ? SocketErrorText(code) : "no such address");
    return false;
  }
  const tcp::endpoint endpoint = endpoints.begin()->endpoint();
  if (acceptor_.open(endpoint.protocol(), code) || (code = AllowQuickRestart()) || acceptor_.bind(endpoint, code) ||
      acceptor_.listen(asio::socket_base::max_listen_connections, code)) {
    error = "cannot serve on " + where + ": " + SocketErrorText(code);
    return false;
  }
  // With logins, a page of another site gets nothing without the password, Host or not.
  if (IsLoopback(endpoint.address()) && !logins()) {
    options_.settings.hosts = LoopbackHosts(HostForUrl(endpoint.address()));
  }
  Accept();
  last_heartbeat_ = std::chrono::steady_clock::now();
  Tick();
  thread_ = std::thread([this] { Run(); });
  return true;
}

// The connections guard their own handlers; this is the last line for the rest,
// so that no fault ever ends the server's thread.
void WebServer::Core::Run() {
  bool ended = false;
  while (!ended) {
    RunGuarded(
        "web server",
        [&] {
          io_.run();
          ended = true;
        },
        "the server goes on");
  }
}

// A logger started again at once finds its port held by the last run's closed
// connections; the address may be reused then. Not on Windows, where the same
// option would let a second server take a port that another one listens on.
boost::system::error_code WebServer::Core::AllowQuickRestart() {
  boost::system::error_code code;
#if !defined(_WIN32)
  acceptor_.set_option(tcp::acceptor::reuse_address(true), code);
#endif
  return code;
}

std::string WebServer::Core::Url() const {
  boost::system::error_code code;
  const tcp::endpoint endpoint = acceptor_.local_endpoint(code);
  const char* scheme = options_.security.tls ? "https://" : "http://";
  return scheme + HostForUrl(endpoint.address()) + ":" + std::to_string(endpoint.port()) + "/";
}

void WebServer::Core::Stop() {
  if (!thread_.joinable()) return;
  // Connections still being answered are ended with the io_context.
  asio::post(io_, [this] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    flush_timer_.cancel();
    ticker_.cancel();
    for (const auto& stream : std::vector<std::shared_ptr<EventStream>>(streams_)) stream->Close();
    io_.stop();
  });
  thread_.join();
  if (logins()) logins()->Stop();
}

void WebServer::Core::Accept() {
  acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!error) {
      const bool loopback = IsLoopback(socket.remote_endpoint(error).address());
      if (error || !slots_.Admit(loopback, std::chrono::steady_clock::now())) {
        socket.close(error);
      } else {
        std::make_shared<HttpSession>(TransportFor(std::move(socket)), *this)->Start();
      }
    }
    Accept();
  });
}

Transport WebServer::Core::TransportFor(tcp::socket socket) {
  if (options_.security.tls) return options_.security.tls->Make(std::move(socket));
  return Transport(std::move(socket));
}

void WebServer::Core::OnRecord(const Record& record) {
  store_.OnRecord(record);
  last_record_ms_.store(record.time_ms, std::memory_order_relaxed);
  if (stream_count_.load(std::memory_order_relaxed) > 0) PostFlush();
}

std::string WebServer::Core::CsvPath() const {
  const std::string& path = options_.settings.csv_path;
  if (options_.settings.mode == ServeMode::View) return path;
  return DatedFileName(path, last_record_ms_.load(std::memory_order_relaxed));
}

void WebServer::Core::PostFlush() {
  if (!flush_posted_.exchange(true)) asio::post(io_, [this] { ScheduleFlush(); });
}

void WebServer::Core::ScheduleFlush() {
  if (ticker_resting_) {  // records come again: the boards' figures with them
    ticker_resting_ = false;
    ArmTicker(kTickInterval);
  }
  const auto due = last_flush_ + kFlushInterval;
  if (std::chrono::steady_clock::now() >= due) return Flush();
  flush_timer_.expires_at(due);
  flush_timer_.async_wait([this](boost::system::error_code error) {
    if (!error) Flush();
  });
}

void WebServer::Core::AddStream(std::shared_ptr<EventStream> stream) {
  streams_.push_back(std::move(stream));
  ++stream_count_;
  PostFlush();
}

void WebServer::Core::RemoveStream(const EventStream* stream) {
  const auto found = std::find_if(streams_.begin(), streams_.end(),
                                  [stream](const auto& kept) { return kept.get() == stream; });
  if (found == streams_.end()) return;
  streams_.erase(found);
  --stream_count_;
}

// Hands every stream that has written what it was given the records after its
// position; one still writing asks again once it is done. Streams at the same
// position (all but those catching up) share one text, formatted once.
void WebServer::Core::Flush() {
  flush_posted_ = false;
  last_flush_ = std::chrono::steady_clock::now();
  struct Text {
    std::shared_ptr<const std::string> text;
    std::uint64_t last_seq;
  };
  std::map<std::uint64_t, Text> texts;
  const std::uint64_t newest = store_.last_seq();
  for (const auto& stream : std::vector<std::shared_ptr<EventStream>>(streams_)) {
    const std::uint64_t after = stream->after();
    if (after >= newest || stream->writing()) continue;
    auto found = texts.find(after);
    if (found == texts.end()) {
      const ReplayBatch batch = store_.Since(after, kMaxBatchRecords);
      found = texts.emplace(after, Text{std::make_shared<const std::string>(EventStreamText(batch)),
                                        batch.last_seq})
                  .first;
    }
    if (!found->second.text->empty()) stream->Push(found->second.text, found->second.last_seq);
  }
}

void WebServer::Core::ArmTicker(std::chrono::steady_clock::duration after) {
  ticker_.expires_after(after);
  ticker_.async_wait([this](boost::system::error_code error) {
    if (!error) Tick();
  });
}

// While records come, the boards' figures a tick; while none do, the ticker
// rests until the next heartbeat, and the next record wakes it.
void WebServer::Core::Tick() {
  ArmTicker(kHeartbeatInterval);  // first, so that a fault in what follows does not end the ticking
  ticker_resting_ = true;
  if (streams_.empty()) return;
  std::uint64_t last_seq = 0;
  const std::vector<BoardState> changed = store_.ChangedSince(boards_sent_seq_, last_seq);
  boards_sent_seq_ = last_seq;
  if (!changed.empty()) {
    ticker_resting_ = false;
    ArmTicker(kTickInterval);
    PushToAll(std::make_shared<const std::string>(BoardsEventText(changed, options_.settings.limits)));
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - last_heartbeat_ >= kHeartbeatInterval) {
    last_heartbeat_ = now;
    PushToAll(std::make_shared<const std::string>(":\n\n"));
  }
}

void WebServer::Core::PushToAll(std::shared_ptr<const std::string> text) {
  for (const auto& stream : std::vector<std::shared_ptr<EventStream>>(streams_)) {
    stream->Push(text, stream->after());
  }
}

WebServer::WebServer(WebServerOptions options) : core_(std::make_unique<Core>(std::move(options))) {}

WebServer::~WebServer() { Stop(); }

bool WebServer::Start(std::string& error) { return core_->Start(error); }

std::string WebServer::Url() const { return core_->Url(); }

void WebServer::Stop() { core_->Stop(); }

void WebServer::OnRecord(const Record& record) { core_->OnRecord(record); }

}  // namespace tavrin_log
