/*
 * Splits the text at its last colon, or takes it all as the port if there is none, and fills in
 * address only once every check has passed, so a failure leaves it unchanged.
 */
#include "logger/web/serve_address.h"

#include <cstdint>

#include "logger/web/request_target.h"

namespace tavrin_log {

bool ParseServeAddress(const std::string& text, ServeAddress& address, std::string& error) {
  std::string host = kDefaultServeHost;
  std::string port = text;
  const std::size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // [::1]:8080 loses its brackets here and gives ::1, while ::1:8080 still has a colon in its
    // host and is refused.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
      error = "an IPv6 address goes in brackets, as in [::1]:8080: " + text;
      return false;
    }
    if (host.empty()) {
      error = "no address before the colon: " + text;
      return false;
    }
  }
  std::uint64_t number = 0;
  if (!ParseCount(port, number) || number > 65535) {
    error = "not a port number (0 to 65535): " + text;
    return false;
  }
  address.host = host;
  address.port = static_cast<unsigned short>(number);
  return true;
}

}  // namespace tavrin_log
