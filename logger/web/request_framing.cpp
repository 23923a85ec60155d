/*
 * Refuses a request by its count of Host fields or by its last transfer coding, and otherwise
 * returns a default refusal with status 0.
 */
#include "logger/web/request_framing.h"

#include <boost/beast/core/string.hpp>

namespace tavrin_log {
namespace {

namespace http = boost::beast::http;

// The last coding of all Transfer-Encoding fields taken as one list; empty when none.
boost::beast::string_view LastCoding(const StringRequest& request) {
  boost::beast::string_view last;
  const auto fields = request.equal_range(http::field::transfer_encoding);
  for (auto field = fields.first; field != fields.second; ++field) {
    // Later tokens replace earlier ones, across fields too: "chunked, gzip" gives "gzip".
    for (const auto& coding : http::token_list(field->value())) last = coding;
  }
  return last;
}

}  // namespace

RequestRefusal CheckFraming(const StringRequest& request) {
  if (request.count(http::field::host) > 1) return {400, "more than one Host header"};
  // The count is tested first because a request without the field also gives an empty coding, and
  // must pass.
  if (request.count(http::field::transfer_encoding) > 0 && !boost::beast::iequals(LastCoding(request), "chunked")) {
    return {400, "a Transfer-Encoding must end with chunked"};
  }
  return {};
}

}  // namespace tavrin_log
