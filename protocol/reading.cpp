#include "protocol/reading.h"

#include <algorithm>
#include <cstdio>

#include "protocol/measurement.h"

namespace {

// The leading line break puts the value on the reading box's second line.
constexpr const char* kPositiveFormat = "\r\n%d.%03d V";
constexpr const char* kNegativeFormat = "\r\n-%d.%03d V";

}  // namespace

const char* RangeCaption(std::uint8_t range_code) {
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
  Measurement measurement;
  if (!DecodeMeasurement(frame, measurement)) return;

  last_reading_ = measurement.millivolts();

  const char* range_text = RangeCaption(measurement.range_code);
  if (range_text == nullptr) return;

  // A negative offset raises the magnitude; a reading below the offset shows
  // zero. The shown value is not taken modulo 65536 either, as the offset is
  // not cut to 16 bits: after calibrating at -0.005 V, 65.535 V shows 65.540 V.
  const std::int32_t shown = std::max<std::int32_t>(0, measurement.magnitude - offset_);
  char text[32];
  std::snprintf(text, sizeof text, measurement.positive ? kPositiveFormat : kNegativeFormat,
                static_cast<int>(shown / 1000), static_cast<int>(shown % 1000));
  display_.ShowReading(text);
  display_.ShowRange(range_text);
}
