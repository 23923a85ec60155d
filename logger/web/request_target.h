// A request's target split into its decoded path and query parameters. Boost 1.74
// has no URL parser, so this does the little the server needs: origin-form targets
// ("/path?a=1&b=2") with percent-encoding, and the absolute-form split into its host
// and origin-form part.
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

// A target in absolute-form ("http://127.0.0.1:8080/api/status", as a proxy sends
// it): RFC 9112 has the server answer it as its origin-form part ("/api/status")
// for the host its authority names, whatever the Host header says.
bool IsAbsoluteForm(std::string_view text);
// False for an authority that is empty or holds user information ("user@host").
bool SplitAbsoluteForm(std::string_view text, std::string_view& authority, std::string& origin);

// Exactly the decimal digits of a non-negative 64-bit number.
bool ParseCount(std::string_view text, std::uint64_t& value);

}  // namespace tavrin_log
