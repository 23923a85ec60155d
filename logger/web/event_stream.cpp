#include "logger/web/event_stream.h"

namespace tavrin_log {
namespace {

// What a stream may have waiting for a slow client before it is dropped: some
// seconds of 64 boards at the line's full rate.
constexpr std::size_t kQueueLimit = 4 * 1024 * 1024;

// A plain HTTP/1.1 response whose body runs until the connection closes; the
// retry line makes a dropped page come back within a second.
constexpr const char kHeader[] =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/event-stream; charset=utf-8\r\n"
    "Cache-Control: no-cache\r\n"
    "Connection: close\r\n"
    "\r\n"
    "retry: 1000\n\n";

}  // namespace

EventStream::EventStream(boost::asio::ip::tcp::socket socket, WebServer::Core& core, std::uint64_t after)
    : socket_(std::move(socket)), core_(core), after_(after) {
  core_.ConnectionOpened();
}

EventStream::~EventStream() { core_.ConnectionClosed(); }

void EventStream::Start() {
  boost::system::error_code ignored;
  socket_.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  queue_.push_back(std::make_shared<const std::string>(kHeader));
  queued_bytes_ = queue_.back()->size();
  core_.AddStream(shared_from_this());
  WriteNext();
  WatchForClose();
}

void EventStream::Push(std::shared_ptr<const std::string> text, std::uint64_t last_seq) {
  if (closed_) return;
  after_ = last_seq;
  queued_bytes_ += text->size();
  if (queued_bytes_ > kQueueLimit) return Close();
  const bool idle = queue_.empty();
  queue_.push_back(std::move(text));
  if (idle) WriteNext();
}

void EventStream::WriteNext() {
  boost::asio::async_write(socket_, boost::asio::buffer(*queue_.front()),
                           [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                             if (error || self->closed_) return self->Close();
                             self->queued_bytes_ -= self->queue_.front()->size();
                             self->queue_.pop_front();
                             if (!self->queue_.empty()) self->WriteNext();
                           });
}

// The client sends nothing on an event stream; a read ends only when it goes away.
void EventStream::WatchForClose() {
  socket_.async_read_some(boost::asio::buffer(discard_),
                          [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                            if (error || self->closed_) return self->Close();
                            self->WatchForClose();
                          });
}

void EventStream::Close() {
  if (closed_) return;
  closed_ = true;
  boost::system::error_code ignored;
  socket_.close(ignored);
  core_.RemoveStream(this);
}

}  // namespace tavrin_log
