// Test helpers: byte streams written as hex text, and a recorder of receiver events.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/frame_receiver.h"

inline std::vector<std::uint8_t> Hex(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::uint8_t> bytes;
  unsigned value;
  while (in >> std::hex >> value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

// Records each event as the frame's first eight bytes ("F:1B 10 ...") or "CRC".
class EventLog : public FrameEvents {
 public:
  void OnFrameAccepted(const FrameBuffer& frame) override {
    std::ostringstream out;
    out << "F:";
    for (int i = 0; i < 8; ++i) {
      out << (i ? " " : "") << std::uppercase << std::hex;
      out.width(2);
      out.fill('0');
      out << static_cast<unsigned>(frame[i]);
    }
    events.push_back(out.str());
  }
  void OnChecksumMismatch() override { events.push_back("CRC"); }

  std::vector<std::string> events;
};

inline void Feed(FrameReceiver& receiver, const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) receiver.OnByte(b);
}
