/*
 * Compares a socket error with a short table of codes, then with one portable condition, and falls
 * back to the library's own message when neither matches.
 */
#include "logger/web/socket_error_text.h"

#include <boost/asio/error.hpp>

namespace tavrin_log {

std::string SocketErrorText(const boost::system::error_code& code) {
  namespace error = boost::asio::error;
  const struct {
    boost::system::error_code code;
    const char* text;
  } kKnown[] = {
      {error::address_in_use, "the port is already in use (by another tavrin-log or another server)"},
      {error::access_denied, "permission denied (a port below 1024 needs the rights to it)"},
      {error::address_family_not_supported, "this computer has no such kind of address (IPv6 or IPv4)"},
      {error::no_buffer_space, "the system is out of socket buffers"},
      {error::no_descriptors, "too many open files or sockets"},
      {error::network_down, "the network is down"},
      {error::host_not_found, "no such host name"},
      {error::host_not_found_try_again, "the host name cannot be looked up now"},
  };
  for (const auto& known : kKnown) {
    // Equality covers the category as well as the value, so a resolver code such as host_not_found
    // is not confused with a system error of the same number.
    if (code == known.code) return known.text;
  }
  // Outside the table because boost::asio::error has no name for it.
  if (code == boost::system::errc::address_not_available) return "the address is not one of this computer's";
  return code.message();
}

}  // namespace tavrin_log
