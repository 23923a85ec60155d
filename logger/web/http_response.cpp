/*
 * Turns parsed requests into the views the answering code reads, and its replies into Beast
 * responses. AskedOf hands out views, so the request must outlive what it returns. MakeResponse
 * starts from SetCommonHeaders and adds what depends on the reply; HeaderText prints the headers
 * of such a response.
 */
#include "logger/web/http_response.h"

#include <sstream>
#include <string_view>

namespace tavrin_log {

namespace http = boost::beast::http;

namespace {

std::string_view View(boost::beast::string_view text) { return std::string_view(text.data(), text.size()); }

// A header that is absent reads the same as one that is empty.
std::string_view HeaderValue(const http::fields& fields, boost::beast::string_view name) {
  const auto found = fields.find(name);
  return found == fields.end() ? std::string_view() : View(found->value());
}

}  // namespace

WebRequest AskedOf(const StringRequest& request) {
  return {View(request.method_string()), View(request.target()), HeaderValue(request, "Host"),
          HeaderValue(request, "Last-Event-ID")};
}

void SetCommonHeaders(http::fields& fields) {
  fields.set(http::field::cache_control, "no-cache");
  fields.set("X-Content-Type-Options", "nosniff");
  fields.set("Content-Security-Policy",
             "default-src 'self'; base-uri 'self'; form-action 'self'; frame-ancestors 'self'");
}

StringResponse MakeResponse(Reply reply, unsigned version, bool keep_alive, bool head) {
  StringResponse response(static_cast<http::status>(reply.status), version);
  SetCommonHeaders(response);
  response.set(http::field::content_type, reply.content_type);
  if (reply.status == 405) response.set(http::field::allow, "GET, HEAD");
  response.keep_alive(keep_alive);
  // The length is taken before the body is moved from.
  if (reply.kind == Reply::Kind::Body) response.content_length(reply.body.size());
  if (!head) response.body() = std::move(reply.body);
  return response;
}

std::string HeaderText(const StringResponse& response) {
  std::ostringstream out;
  // base() is the header part alone, so no body is written.
  out << response.base();
  return out.str();
}

}  // namespace tavrin_log
