/*
 * Unpacks the range code, sign and magnitude, letting unknown range codes through.
 */
#include "protocol/measurement.h"

bool DecodeMeasurement(const FrameBuffer& frame, Measurement& measurement) {
  // Another frame type leaves measurement untouched.
  if (frame[frame::kTypePos] != frame::kTypeMeasurement) return false;
  const std::uint8_t* payload = frame.data() + frame::kPayloadPos;
  measurement.range_code = payload[frame::kRangeByte];
  measurement.positive = payload[frame::kSignByte] != 0;
  // High byte first: 0x01, 0xF4 give 500.
  measurement.magnitude = static_cast<std::uint16_t>((payload[frame::kMagnitudeHighByte] << 8) |
                                                     payload[frame::kMagnitudeLowByte]);
  return true;
}
