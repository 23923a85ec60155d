#include "logger/web/http_session.h"

#include <chrono>
#include <utility>

#include "logger/web/csv_download.h"
#include "logger/web/event_stream.h"
#include "logger/web/handler_guard.h"
#include "logger/web/request_framing.h"
#include "logger/web/request_limits.h"

namespace tavrin_log {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// A client gets this long to send a whole request, so an idle or trickling
// connection cannot hold its place for ever.
constexpr std::chrono::seconds kRequestTimeout{30};

// Beast's HTTP errors share one category, so any of its codes would do here. end_of_stream is one
// of them, so OnRead must test for it first, or a client that closes between requests would get a
// 400.
bool IsParseError(const beast::error_code& error) {
  return error.category() == http::make_error_code(http::error::bad_target).category();
}

}  // namespace

HttpSession::HttpSession(Transport transport, WebServer::Core& core)
    : stream_(std::move(transport)), core_(core), buffer_(kRequestLimit) {
  core_.ConnectionOpened();
}

HttpSession::~HttpSession() {
  StopAwaitingHead();
  ReleaseSlot();
}

template <typename Work>
void HttpSession::Guard(Work&& work) {
  Guarded(std::forward<Work>(work), [this] { Close(); });
}

// A TLS handshake counts as waiting for the head: one that stalls holds a slot as an idle client would.
void HttpSession::Start() {
  stream_.expires_after(kRequestTimeout);
  AwaitHead();
  stream_.Open([self = shared_from_this()](beast::error_code error) {
    self->Guard([&] {
      if (error) return self->Close();  // not TLS, or not a version or cipher served
      self->ReadRequest();
    });
  });
}

void HttpSession::ReadRequest() {
  parser_.emplace();
  LimitParser(*parser_);
  request_bytes_ = 0;
  stream_.expires_after(kRequestTimeout);
  AwaitHead();
  ReadSome();
}

void HttpSession::AwaitHead() {
  StopAwaitingHead();
  awaiting_head_ = core_.slots().AwaitHead(
      [this] {
        awaiting_head_.reset();
        Close();
      },
      std::chrono::steady_clock::now());
}

void HttpSession::StopAwaitingHead() {
  if (awaiting_head_) core_.slots().HeadArrived(*awaiting_head_);
  awaiting_head_.reset();
}

// At the close, not only when the last handler lets go of the session: a slot taken
// back must be free for the connection that is being let in.
void HttpSession::ReleaseSlot() {
  if (holds_slot_) core_.ConnectionClosed();
  holds_slot_ = false;
}

// Piece by piece, so that what the request has taken so far is known at every step.
void HttpSession::ReadSome() {
  http::async_read_some(stream_, buffer_, *parser_,
                        [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                          self->Guard([&] { self->OnRead(error, bytes); });
                        });
}

void HttpSession::OnRead(beast::error_code error, std::size_t bytes) {
  request_bytes_ += bytes;
  if (const RequestRefusal refusal = CheckRequest(*parser_, error, request_bytes_); refusal.status != 0) {
    return RefuseRequest(refusal.status, refusal.message);
  }
  if (error == http::error::end_of_stream) return Close();
  if (error && IsParseError(error)) return RefuseRequest(400, "malformed request");
  if (error) return Close();  // the client went away or timed out
  if (parser_->is_header_done()) {
    StopAwaitingHead();
    if (const RequestRefusal refusal = CheckFraming(parser_->get()); refusal.status != 0) {
      return RefuseRequest(refusal.status, refusal.message);
    }
  }
  if (!parser_->is_done()) return ReadSome();
  CheckAccess(parser_->get());
}

// With logins, the request is answered once its credentials are checked.
void HttpSession::CheckAccess(const StringRequest& request) {
  LoginCheck* logins = core_.logins();
  if (logins == nullptr) return AnswerAllowed(request);
  logins->Check(AuthorizationOf(request), stream_.get_executor(), [self = shared_from_this()](Access access) {
    self->Guard([&] { self->AnswerAs(access); });
  });
}

void HttpSession::AnswerAs(Access access) {
  const StringRequest& request = parser_->get();
  if (access == Access::Allowed) return AnswerAllowed(request);
  const bool head = request.method() == http::verb::head;
  Send(std::make_shared<StringResponse>(RefusedAccess(access, request.version(), request.keep_alive(), head)));
}

void HttpSession::AnswerAllowed(const StringRequest& request) {
  Reply reply = Answer(AskedOf(request), core_.store(), core_.settings());
  const bool head = request.method() == http::verb::head;
  if (reply.kind == Reply::Kind::EventStream && !head) return StartEventStream(std::move(reply), request.version());
  if (reply.kind == Reply::Kind::CsvFile) return SendCsvFile(request, head);
  Send(std::make_shared<StringResponse>(MakeResponse(std::move(reply), request.version(), request.keep_alive(), head)));
}

void HttpSession::StartEventStream(Reply reply, unsigned version) {
  if (!core_.StreamSlotFree()) return RefuseRequest(503, "too many event streams are open; try again later");
  const std::uint64_t after = reply.stream_after;
  std::string header = HeaderText(MakeResponse(std::move(reply), version, false, true));
  stream_.expires_never();
  std::make_shared<EventStream>(std::move(stream_), core_, after)->Start(std::move(header));
}

void HttpSession::SendCsvFile(const StringRequest& request, bool head) {
  const bool started =
      CsvDownload::Start(stream_, core_.CsvPath(), {request.version(), request.keep_alive(), head},
                         [self = shared_from_this()](bool keep_alive) {
                           self->Guard([&] {
                             if (!keep_alive) return self->Close();
                             self->ReadRequest();
                           });
                         });
  if (!started) RefuseRequest(500, "the log file cannot be read");
}

// Answers a request that cannot be read on, then closes: what follows it on the
// connection cannot be trusted to start a request.
void HttpSession::RefuseRequest(unsigned status, const char* message) {
  // 11 is HTTP/1.1, since the request's own version may not have been read; the first false, for
  // keep-alive, makes Send's handler close.
  Send(std::make_shared<StringResponse>(MakeResponse(ErrorReply(status, message), 11, false, false)));
}

void HttpSession::Send(std::shared_ptr<StringResponse> response) {
  stream_.expires_after(kRequestTimeout);
  http::async_write(stream_, *response,
                    [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                      self->Guard([&] {
                        if (error || !response->keep_alive()) return self->Close();
                        self->ReadRequest();
                      });
                    });
}

void HttpSession::Close() {
  StopAwaitingHead();
  stream_.Close();
  ReleaseSlot();
}

}  // namespace tavrin_log
