/*
 * Unwraps an IPv4-mapped IPv6 address before testing it, and tests other addresses as they are.
 */
#include "logger/web/loopback_address.h"

namespace tavrin_log {

bool IsLoopback(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).is_loopback();
  }
  return address.is_loopback();
}

}  // namespace tavrin_log
