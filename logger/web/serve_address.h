// Where --serve listens: "[ADDR:]PORT", the address 127.0.0.1 unless one is given;
// an IPv6 address goes in brackets ("[::1]:8080").
#pragma once

#include <string>

namespace tavrin_log {

constexpr const char* kDefaultServeHost = "127.0.0.1";

struct ServeAddress {
  std::string host = kDefaultServeHost;
  unsigned short port = 0;  // 0: any free port
};

// False with a message for anything else.
bool ParseServeAddress(const std::string& text, ServeAddress& address, std::string& error);

}  // namespace tavrin_log
