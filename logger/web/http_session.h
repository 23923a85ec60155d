// One HTTP connection: reads requests with limits on their size and on the time
// they take, answers each, and hands the connection over to an event stream when
// one is asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "logger/web/http_response.h"
#include "logger/web/login_check.h"
#include "logger/web/request_limits.h"
#include "logger/web/server_core.h"
#include "logger/web/transport.h"

namespace tavrin_log {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Transport transport, WebServer::Core& core);
  ~HttpSession();

  // The TLS handshake, if any, then the first request.
  void Start();

 private:
  void ReadRequest();
  void ReadSome();
  void OnRead(boost::beast::error_code error, std::size_t bytes);
  void CheckAccess(const StringRequest& request);
  void AnswerAs(Access access);
  void AnswerAllowed(const StringRequest& request);
  void StartEventStream(Reply reply, unsigned version);
  void RefuseRequest(unsigned status, const char* message);
  void Send(std::shared_ptr<StringResponse> response);
  void SendCsvFile(const StringRequest& request, bool head);
  void Close();
  // From the start of a request until its head is read, the connection's slot may
  // be taken back (see ConnectionSlots).
  void AwaitHead();
  void StopAwaitingHead();
  void ReleaseSlot();
  // Runs a completion's work; a fault in it closes this connection only.
  template <typename Work>
  void Guard(Work&& work);

  Transport stream_;
  WebServer::Core& core_;
  boost::beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  std::uint64_t request_bytes_ = 0;  // of the request being read: head, body, chunk lines and trailers
  std::optional<ConnectionSlots::Entry> awaiting_head_;
  bool holds_slot_ = true;
};

}  // namespace tavrin_log
