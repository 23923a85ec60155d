// Feeds arbitrary bytes as an Authorization header to the part of a login that
// reads it, as any client may send before it has logged in. It checks that
// what comes out is a split at the first colon of no more than the header
// held.
//
// Input: the header's value, whole.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logger/web/basic_credentials.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "the credentials: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  std::string user, password;
  if (!tavrin_log::SplitCredentials(header, user, password)) return 0;
  Require(user.find(':') == std::string::npos, "a colon in the user");
  // Base64 makes three bytes of four, after "Basic ".
  Require(user.size() + 1 + password.size() <= (size - 6) / 4 * 3, "more than the header held");
  return 0;
}
