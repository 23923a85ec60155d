#include "logger/web/http_session.h"

#include <chrono>
#include <utility>

#include "logger/web/csv_download.h"
#include "logger/web/event_stream.h"
#include "logger/web/web_api.h"

namespace tavrin_log {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// A request's line and headers together; more is refused with 431.
constexpr std::uint32_t kHeaderLimit = 8 * 1024;
// The server reads nothing from bodies; a larger one is refused with 413.
constexpr std::uint64_t kBodyLimit = 1024;
// A client gets this long to send a whole request, so an idle or trickling
// connection cannot hold its place for ever.
constexpr std::chrono::seconds kRequestTimeout{30};

bool IsParseError(const beast::error_code& error) {
  return error.category() == http::make_error_code(http::error::bad_target).category();
}

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, WebServer::Core& core)
    : stream_(std::move(socket)), core_(core) {
  core_.ConnectionOpened();
}

HttpSession::~HttpSession() { core_.ConnectionClosed(); }

void HttpSession::ReadRequest() {
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(kBodyLimit);
  stream_.expires_after(kRequestTimeout);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code error, std::size_t) {
                     self->OnRead(error);
                   });
}

void HttpSession::OnRead(beast::error_code error) {
  if (error == http::error::header_limit) return RefuseRequest(431, "request header too large");
  if (error == http::error::body_limit) return RefuseRequest(413, "request body too large");
  if (error == http::error::end_of_stream) return Close();
  if (error && IsParseError(error)) return RefuseRequest(400, "malformed request");
  if (error) return Close();  // the client went away or timed out
  Answer(parser_->get());
}

void HttpSession::Answer(const Request& request) {
  const auto last_event_id = request.find("Last-Event-ID");
  Reply reply =
      tavrin_log::Answer(std::string_view(request.method_string().data(), request.method_string().size()),
                         std::string_view(request.target().data(), request.target().size()),
                         last_event_id == request.end()
                             ? std::string_view()
                             : std::string_view(last_event_id->value().data(), last_event_id->value().size()),
                         core_.store(), core_.settings());
  if (reply.kind == Reply::Kind::EventStream) {
    stream_.expires_never();
    auto stream = std::make_shared<EventStream>(stream_.release_socket(), core_, reply.stream_after);
    stream->Start();
    return;
  }
  if (reply.kind == Reply::Kind::CsvFile) return SendCsvFile(request);
  auto response = std::make_shared<http::response<http::string_body>>(
      static_cast<http::status>(reply.status), request.version());
  response->set(http::field::content_type, reply.content_type);
  response->set(http::field::cache_control, "no-cache");
  if (reply.status == 405) response->set(http::field::allow, "GET");
  response->body() = std::move(reply.body);
  response->keep_alive(request.keep_alive());
  response->prepare_payload();
  Send(response);
}

void HttpSession::SendCsvFile(const Request& request) {
  const bool started = CsvDownload::Start(stream_, core_.CsvPath(), request.version(),
                                          request.keep_alive(), [self = shared_from_this()](bool keep_alive) {
                                            if (!keep_alive) return self->Close();
                                            self->ReadRequest();
                                          });
  if (!started) RefuseRequest(500, "the log file cannot be read");
}

// Answers a request that cannot be read on, then closes: what follows it on the
// connection cannot be trusted to start a request.
void HttpSession::RefuseRequest(unsigned status, const char* message) {
  auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), 11);
  response->set(http::field::content_type, "application/json; charset=utf-8");
  response->body() = ErrorBody(message);
  response->keep_alive(false);
  response->prepare_payload();
  Send(response);
}

template <typename Response>
void HttpSession::Send(std::shared_ptr<Response> response) {
  stream_.expires_after(kRequestTimeout);
  http::async_write(stream_, *response,
                    [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                      if (error || !response->keep_alive()) return self->Close();
                      self->ReadRequest();
                    });
}

void HttpSession::Close() {
  beast::error_code ignored;
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  stream_.close();
}

}  // namespace tavrin_log
