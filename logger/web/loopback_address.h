// Whether an address is this machine's own: 127.0.0.0/8, ::1, and the IPv4 ones
// as an IPv6 socket sees them (::ffff:127.0.0.1), which Asio's is_loopback() does
// not count.
#pragma once

#include <boost/asio/ip/address.hpp>

namespace tavrin_log {

bool IsLoopback(const boost::asio::ip::address& address);

}  // namespace tavrin_log
