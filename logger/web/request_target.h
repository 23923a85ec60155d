// A request's target split into its decoded path and query parameters. Boost 1.74
// has no URL parser, so this does the little the server needs: origin-form targets
// ("/path?a=1&b=2") with percent-encoding, nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tavrin_log {

struct RequestTarget {
  std::string path;
  std::map<std::string, std::string> query;  // a repeated name keeps its last value
};

// False for a target that is not origin-form, holds a broken percent-escape, or
// decodes to text that is not UTF-8. Repeated slashes in the path count as one.
bool ParseRequestTarget(std::string_view text, RequestTarget& target);

// Exactly the decimal digits of a non-negative 64-bit number.
bool ParseCount(std::string_view text, std::uint64_t& value);

}  // namespace tavrin_log
