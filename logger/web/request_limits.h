// How much one request may take: its head, its body, and a chunked body's chunk
// lines (with their extensions) and trailers all count against one bound, so no
// request makes the server hold more than that.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/beast/http.hpp>

namespace tavrin_log {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// All of a request, and all that the connection's buffer holds at once.
constexpr std::size_t kRequestLimit = 16 * 1024;

// The parser's own limits: 8 KiB of line and headers, 1 KiB of body (the server
// reads nothing from bodies).
void LimitParser(RequestParser& parser);

struct RequestRefusal {
  unsigned status = 0;  // 0: within the limits
  const char* message = "";
};

// After a read into parser that ended with error, bytes of the request taken in
// all: 431 for a head over its limit, 413 for the rest of a request over its.
RequestRefusal CheckRequest(const RequestParser& parser, const boost::beast::error_code& error,
                            std::uint64_t bytes);

}  // namespace tavrin_log
