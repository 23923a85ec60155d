#include "logger/web/event_stream.h"

#include <chrono>

#include "logger/core/guarded.h"

namespace tavrin_log {
namespace {

// What a stream may have waiting for a slow client before it is dropped: some
// seconds of 64 boards at the line's full rate.
constexpr std::size_t kQueueLimit = 4 * 1024 * 1024;
// A client that takes no byte for this long while text waits for it is dropped:
// one that has stopped reading must not keep its place.
constexpr std::chrono::seconds kStallTimeout{30};
// The socket's own buffer for the client: enough for 64 boards at the full rate
// over a link with a round trip of 100 ms, and small enough that a client that
// stops reading is seen to stop within seconds rather than after megabytes.
constexpr int kSendBuffer = 128 * 1024;
// The retry line makes a dropped page come back within a second.
constexpr const char kRetry[] = "retry: 1000\n\n";

}  // namespace

EventStream::EventStream(Transport transport, WebServer::Core& core, std::uint64_t after)
    : transport_(std::move(transport)), core_(core), after_(after), stall_timer_(transport_.get_executor()) {
  core_.ConnectionOpened();
}

EventStream::~EventStream() {
  core_.StreamBytesSent(queued_bytes_);
  core_.ConnectionClosed();
}

template <typename Work>
void EventStream::Guard(Work&& work) {
  // A fault ends this connection only; the server's thread and the recording go on.
  RunGuarded("web server", std::forward<Work>(work), "the connection is closed", [this] { Close(); });
}

void EventStream::Start(std::string header) {
  boost::system::error_code ignored;
  transport_.socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  transport_.socket().set_option(boost::asio::socket_base::send_buffer_size(kSendBuffer), ignored);
  Queue(std::make_shared<const std::string>(std::move(header) + kRetry));
  core_.AddStream(shared_from_this());
  WatchForClose();
}

// A stream that is behind already, when all streams together hold their share of
// memory, is dropped: it is the slow one, not the others.
void EventStream::Push(std::shared_ptr<const std::string> text, std::uint64_t last_seq) {
  if (closed_) return;
  after_ = last_seq;
  if (queued_bytes_ + text->size() > kQueueLimit) return Close();
  if (!queue_.empty() && !core_.StreamRoomFor(text->size())) return Close();
  Queue(std::move(text));
}

void EventStream::Queue(std::shared_ptr<const std::string> text) {
  core_.StreamBytesQueued(text->size());
  queued_bytes_ += text->size();
  const bool idle = queue_.empty();
  queue_.push_back(std::move(text));
  if (idle) {
    ExpectProgress();
    WriteNext();
  }
}

void EventStream::WriteNext() {
  const std::string& front = *queue_.front();
  transport_.async_write_some(boost::asio::buffer(front.data() + front_written_, front.size() - front_written_),
                              [self = shared_from_this()](boost::system::error_code error, std::size_t bytes) {
                                if (error || self->closed_) return self->Close();
                                self->Guard([&] { self->OnWritten(bytes); });
                              });
}

void EventStream::OnWritten(std::size_t bytes) {
  front_written_ += bytes;
  if (front_written_ == queue_.front()->size()) {
    core_.StreamBytesSent(front_written_);
    queued_bytes_ -= front_written_;
    front_written_ = 0;
    queue_.pop_front();
  }
  if (queue_.empty()) {
    stall_timer_.cancel();
    if (after_ < core_.store().last_seq()) core_.PostFlush();  // the next batch, now there is room for it
    return;
  }
  ExpectProgress();
  WriteNext();
}

// Armed again at every byte the client takes, and cancelled when nothing waits.
void EventStream::ExpectProgress() {
  stall_timer_.expires_after(kStallTimeout);
  stall_timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
    if (!error) self->Close();
  });
}

// The client sends nothing on an event stream; a read ends only when it goes away.
void EventStream::WatchForClose() {
  transport_.async_read_some(boost::asio::buffer(discard_),
                             [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                               if (error || self->closed_) return self->Close();
                               self->WatchForClose();
                             });
}

void EventStream::Close() {
  if (closed_) return;
  closed_ = true;
  transport_.Close();
  stall_timer_.cancel();
  core_.RemoveStream(this);
}

}  // namespace tavrin_log
