// The server's inside, shared by the listener, the connections and the event
// streams; everything but OnRecord runs on the server's own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "logger/web/connection_slots.h"
#include "logger/web/transport.h"
#include "logger/web/web_server.h"

namespace tavrin_log {

class EventStream;

class WebServer::Core {
 public:
  explicit Core(WebServerOptions options);
  ~Core();

  bool Start(std::string& error);
  std::string Url() const;
  void Stop();
  void OnRecord(const Record& record);
  // Hands the streams what they have not had yet, soon.
  void PostFlush();

  const LiveStore& store() const { return store_; }
  const WebSettings& settings() const { return options_.settings; }
  // Null when every request is answered without a login.
  LoginCheck* logins() const { return options_.security.logins.get(); }
  // The file for /log.csv: the one being written, which for a --csv name of a
  // file per day or hour is the one the last record went to.
  std::string CsvPath() const;

  // Connections count against the limit from accept to close.
  void ConnectionOpened() { slots_.Opened(); }
  void ConnectionClosed() { slots_.Closed(); }
  ConnectionSlots& slots() { return slots_; }
  // Event streams may take a share of the connections only, so that a crowd of
  // them never shuts out the page's other requests.
  bool StreamSlotFree() const { return streams_.size() < kMaxStreams; }
  void AddStream(std::shared_ptr<EventStream> stream);
  void RemoveStream(const EventStream* stream);
  // The text that all streams together hold for their clients, bounded as a whole.
  void StreamBytesQueued(std::size_t bytes) { stream_bytes_ += bytes; }
  void StreamBytesSent(std::size_t bytes) { stream_bytes_ -= bytes; }
  bool StreamRoomFor(std::size_t bytes) const { return stream_bytes_ + bytes <= kAllStreamsBytes; }

 private:
  boost::system::error_code AllowQuickRestart();
  void Accept();
  Transport TransportFor(boost::asio::ip::tcp::socket socket);
  void ScheduleFlush();
  void Flush();
  void Tick();
  void PushToAll(std::shared_ptr<const std::string> text);
  void Run();

  static constexpr std::size_t kMaxStreams = ConnectionSlots::kSlots / 2;
  // What all event streams together may hold for their clients: sixteen streams
  // each at its own limit (a text shared by several counts for each).
  static constexpr std::size_t kAllStreamsBytes = 64 * 1024 * 1024;

  // In this order: connections still pending when the server stops are ended
  // as io_ goes, and count themselves out of slots_ then.
  WebServerOptions options_;
  LiveStore store_;
  ConnectionSlots slots_;
  std::size_t stream_bytes_ = 0;
  std::atomic<int> stream_count_{0};
  std::atomic<bool> flush_posted_{false};
  std::atomic<std::int64_t> last_record_ms_{0};
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer flush_timer_;
  std::chrono::steady_clock::time_point last_flush_;
  boost::asio::steady_timer ticker_;
  unsigned ticks_ = 0;
  std::uint64_t boards_sent_seq_ = 0;  // the boards' state is sent up to this record
  std::vector<std::shared_ptr<EventStream>> streams_;
  std::thread thread_;
};

}  // namespace tavrin_log
