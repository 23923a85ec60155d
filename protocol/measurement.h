// The one decoding of a measurement frame, shared by every front end so that
// they can never disagree about what the board sent.
#pragma once

#include <cstdint>

#include "protocol/frame_format.h"

struct Measurement {
  std::uint8_t range_code = 0;
  // The sign byte as sent: a board may send a negative zero.
  bool positive = true;
  // Unsigned millivolts.
  std::uint16_t magnitude = 0;

  // The reading: the magnitude with the sign applied.
  std::int32_t millivolts() const { return positive ? magnitude : -std::int32_t{magnitude}; }
};

// Reads a checksum-verified frame; false for frames of other types.
bool DecodeMeasurement(const FrameBuffer& frame, Measurement& measurement);
