/*
 * Ties virtual boards and linked devices to the lifetime of C++ objects by sending text requests
 * to the relay. Every request goes through Request, which blocks until one reply line arrives, so
 * requests must not overlap. A constructor records whether the reply was "ok", and the destructor
 * sends its closing request only if it was.
 */
#include "tests/serial/board_relay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Request(const std::string& request) {
  std::printf("@@board %s\n", request.c_str());
  // Without the flush the request could stay in the stdout buffer while this side waits for its
  // reply.
  std::fflush(stdout);
  char reply[256] = "";
  if (std::fgets(reply, sizeof reply, stdin) == nullptr) return "error: no relay";
  reply[std::strcspn(reply, "\r\n")] = '\0';
  return reply;
}

}  // namespace

bool BoardRelayAvailable() {
  return std::getenv("TAVRIN_BOARD_RELAY") != nullptr;
}

VirtualBoard::VirtualBoard(unsigned port, const std::string& options)
    : m_port(port),
      m_started(Request("start " + std::to_string(port) + " " + options) == "ok") {}

VirtualBoard::~VirtualBoard() {
  Stop();
}

bool VirtualBoard::Command(const std::string& command) {
  return m_started && Request("send " + std::to_string(m_port) + " " + command) == "ok";
}

void VirtualBoard::Stop() {
  // Lets the destructor run after an explicit Stop without sending a second request.
  if (!m_started) return;
  Request("stop " + std::to_string(m_port));
  m_started = false;
}

unsigned long VirtualBoard::FramesSent() {
  // A reply that does not start with a number counts as 0.
  return std::strtoul(Request("frames " + std::to_string(m_port)).c_str(), nullptr, 10);
}

LinkedDevice::LinkedDevice(unsigned port, const std::string& path)
    : m_port(port), m_linked(Request("device " + std::to_string(port) + " " + path) == "ok") {}

LinkedDevice::~LinkedDevice() {
  if (m_linked) Request("unlink " + std::to_string(m_port));
}

std::string HexBytes(const unsigned char* bytes, std::size_t count) {
  std::string text;
  char hex[8];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += hex;
  }
  return text;
}
