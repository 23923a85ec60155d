#include "protocol/reading.h"

#include <algorithm>
#include <cstdio>

namespace {

// The leading line break puts the value on the reading box's second line.
constexpr const char* kPositiveFormat = "\r\n%d.%03d V";
constexpr const char* kNegativeFormat = "\r\n-%d.%03d V";

}  // namespace

const char* RangeText(std::uint8_t range_code) {
  switch (range_code) {
    case frame::kRangeLow:
      return "当前量程：0-4V";
    case frame::kRangeHigh:
      return "当前量程：0-40V";
    default:
      return nullptr;
  }
}

void ReadingInterpreter::ProcessFrame(const FrameBuffer& frame) {
  if (frame[frame::kTypePos] != frame::kTypeMeasurement) return;

  const std::uint8_t* payload = frame.data() + frame::kPayloadPos;
  const std::uint8_t range = payload[frame::kRangeByte];
  const bool positive = payload[frame::kSignByte] != 0;
  const std::int32_t magnitude =
      (payload[frame::kMagnitudeHighByte] << 8) | payload[frame::kMagnitudeLowByte];

  last_reading_ = positive ? magnitude : -magnitude;

  const char* range_text = RangeText(range);
  if (range_text == nullptr) return;

  // A negative offset raises the magnitude; a reading below the offset shows zero.
  const std::int32_t shown = std::max<std::int32_t>(0, magnitude - offset_);
  char text[32];
  std::snprintf(text, sizeof text, positive ? kPositiveFormat : kNegativeFormat,
                static_cast<int>(shown / 1000), static_cast<int>(shown % 1000));
  display_.ShowReading(text);
  display_.ShowRange(range_text);
}
