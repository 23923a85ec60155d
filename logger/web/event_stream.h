// One open /events connection. It is handed the same text as every other stream at
// the same position, its next batch once the last one is written, so a slow client
// far behind catches up at its own pace; a client that takes nothing in time is
// dropped (its page reconnects and is given what it missed), so no client ever holds
// the others back.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <boost/asio.hpp>

#include "logger/web/server_core.h"
#include "logger/web/transport.h"

namespace tavrin_log {

class EventStream : public std::enable_shared_from_this<EventStream> {
 public:
  EventStream(Transport transport, WebServer::Core& core, std::uint64_t after);
  ~EventStream();

  // Sends the response's header and registers with the server.
  void Start(std::string header);
  // The records up to last_seq, as event-stream text.
  void Push(std::shared_ptr<const std::string> text, std::uint64_t last_seq);
  void Close();

  std::uint64_t after() const { return after_; }
  // True while text waits for the client: the stream is given no more records until it is written.
  bool writing() const { return !queue_.empty(); }

 private:
  void Queue(std::shared_ptr<const std::string> text);
  void WriteNext();
  void OnWritten(std::size_t bytes);
  void WatchForClose();
  void ExpectProgress();
  template <typename Work>
  void Guard(Work&& work);

  Transport transport_;
  WebServer::Core& core_;
  std::uint64_t after_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  std::size_t queued_bytes_ = 0;
  std::size_t front_written_ = 0;  // of the text at the front of the queue
  boost::asio::steady_timer stall_timer_;
  bool closed_ = false;
  char discard_[256];
};

}  // namespace tavrin_log
