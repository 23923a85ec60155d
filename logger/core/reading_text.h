// The texts of a reading and of a record's kind, the same wherever a user sees
// them (the file, the plain and the live lines, the page, the metrics, a command's
// environment): "-12.345" for the volts, "0-4V" for the range, "alarm-low".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "logger/core/digit_text.h"
#include "logger/core/record.h"
#include "protocol/frame_format.h"

namespace tavrin_log {

// Room for any reading's volts ("-2147483.648") and any range's name.
constexpr std::size_t kReadingPartSize = 16;

// "-12.345": the signed reading in volts, three decimals. negative is the board's
// sign, which gives a negative zero its "-" as the meter window shows it. Writes at
// out (kReadingPartSize at most) and returns the end; inline for the row's writer.
inline char* PutMillivolts(char* out, std::int32_t millivolts, bool negative) {
  const std::int64_t magnitude = millivolts < 0 ? -std::int64_t{millivolts} : millivolts;
  if (millivolts < 0 || negative) *out++ = '-';
  out = PutDigits(out, static_cast<std::uint64_t>(magnitude / 1000), 1);
  *out++ = '.';
  return PutDigits(out, static_cast<std::uint64_t>(magnitude % 1000), 3);
}
void AppendMillivolts(std::int32_t millivolts, bool negative, std::string& out);
std::string VoltsText(std::int32_t millivolts, bool negative);
// A reading's or an alarm's volts, with the board's sign.
inline std::string VoltsText(const Record& record) {
  return VoltsText(record.millivolts, record.negative);
}
// A mean, which falls between the millivolts: rounded to three decimals.
std::string MeanVoltsText(double millivolts);
// Exactly "-12.345" or "12.345": three decimals, at most six digits before them.
bool ParseMillivolts(std::string_view text, std::int32_t& millivolts, bool& negative);

// "0-4V", "0-40V", or "code-N" for a code the board does not document.
inline char* PutRange(char* out, std::uint8_t range_code) {
  if (range_code == frame::kRangeLow) return PutText(out, "0-4V");
  if (range_code == frame::kRangeHigh) return PutText(out, "0-40V");
  return PutDigits(PutText(out, "code-"), range_code, 1);
}
void AppendRange(std::uint8_t range_code, std::string& out);
std::string RangeName(std::uint8_t range_code);
bool ParseRange(std::string_view text, std::uint8_t& range_code);

// "start", "port-lost", ...; empty for a reading.
std::string_view EventText(RecordKind kind);
// False for a text that names no event.
bool ParseEvent(std::string_view text, RecordKind& kind);

}  // namespace tavrin_log
