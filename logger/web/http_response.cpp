#include "logger/web/http_response.h"

#include <sstream>

namespace tavrin_log {

namespace http = boost::beast::http;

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
  if (reply.kind == Reply::Kind::Body) response.content_length(reply.body.size());
  if (!head) response.body() = std::move(reply.body);
  return response;
}

std::string HeaderText(const StringResponse& response) {
  std::ostringstream out;
  out << response.base();
  return out.str();
}

}  // namespace tavrin_log
