#include "logger/web/request_limits.h"

namespace tavrin_log {
namespace {

namespace http = boost::beast::http;

constexpr std::uint32_t kHeaderLimit = 8 * 1024;
constexpr std::uint64_t kBodyLimit = 1024;

}  // namespace

void LimitParser(RequestParser& parser) {
  parser.header_limit(kHeaderLimit);
  parser.body_limit(kBodyLimit);
}

RequestRefusal CheckRequest(const RequestParser& parser, const boost::beast::error_code& error,
                            std::uint64_t bytes) {
  const RequestRefusal head{431, "request header too large"};
  const RequestRefusal rest{413, "request too large"};
  if (error == http::error::header_limit) return head;
  if (error == http::error::body_limit) return rest;
  // A full buffer is a head or a chunk line or trailer too long to be parsed.
  if (error == http::error::buffer_overflow || bytes > kRequestLimit) {
    return parser.is_header_done() ? rest : head;
  }
  return {};
}

}  // namespace tavrin_log
