/*
 * Turns volts, ranges and event kinds into text and back. Volts stay whole millivolts with a
 * separate sign flag in both directions; only a mean goes through floating point. The Append
 * functions format into a small stack buffer and add it to the caller's string, and the functions
 * that return a string build on them. Both event lookups search one table.
 */
#include "logger/core/reading_text.h"

#include <array>
#include <cstdio>

namespace tavrin_log {
namespace {

struct EventName {
  RecordKind kind;
  std::string_view text;
};

// A kind without a row here gets an empty text from EventText, and ParseEvent cannot return it.
constexpr std::array<EventName, 10> kEvents = {{
    {RecordKind::Start, "start"},
    {RecordKind::Stop, "stop"},
    {RecordKind::ChecksumError, "checksum-error"},
    {RecordKind::PortLost, "port-lost"},
    {RecordKind::PortBack, "port-back"},
    {RecordKind::Recovered, "recovered"},
    {RecordKind::Overrun, "overrun"},
    {RecordKind::AlarmLow, "alarm-low"},
    {RecordKind::AlarmHigh, "alarm-high"},
    {RecordKind::AlarmClear, "alarm-clear"},
}};

}  // namespace

void AppendMillivolts(std::int32_t millivolts, bool negative, std::string& out) {
  char text[kReadingPartSize];
  out.append(text, PutMillivolts(text, millivolts, negative));
}

std::string VoltsText(std::int32_t millivolts, bool negative) {
  std::string text;
  AppendMillivolts(millivolts, negative, text);
  return text;
}

std::string MeanVoltsText(double millivolts) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", millivolts / 1000.0);
  return text;
}

bool ParseMillivolts(std::string_view text, std::int32_t& millivolts, bool& negative) {
  // The sign is kept apart because "-0.000" yields 0 millivolts, which has no sign of its own. It
  // is set even when the text is then refused.
  negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  unsigned whole = 0;
  unsigned fraction = 0;
  // With the minus gone, the point and three decimals make 4 characters, and the point's index is
  // the number of digits before it. The largest value, 999999.999, becomes 999999999 and fits 32
  // bits.
  if (point == std::string_view::npos || text.size() - point != 4 || point > 6 ||
      !ParseDigits(text.substr(0, point), whole) || !ParseDigits(text.substr(point + 1), fraction))
    return false;
  const std::int32_t magnitude = static_cast<std::int32_t>(whole * 1000 + fraction);
  millivolts = negative ? -magnitude : magnitude;
  return true;
}

void AppendRange(std::uint8_t range_code, std::string& out) {
  char text[kReadingPartSize];
  out.append(text, PutRange(text, range_code));
}

std::string RangeName(std::uint8_t range_code) {
  std::string text;
  AppendRange(range_code, text);
  return text;
}

bool ParseRange(std::string_view text, std::uint8_t& range_code) {
  if (text == "0-4V") {
    range_code = frame::kRangeLow;
    return true;
  }
  if (text == "0-40V") {
    range_code = frame::kRangeHigh;
    return true;
  }
  unsigned code = 0;
  constexpr std::string_view kPrefix = "code-";
  // At most three characters may follow the prefix; "code-256" passes that test and is refused by
  // its value, so the cast below loses nothing.
  if (text.substr(0, kPrefix.size()) != kPrefix || text.size() > kPrefix.size() + 3 ||
      !ParseDigits(text.substr(kPrefix.size()), code) || code > 255)
    return false;
  range_code = static_cast<std::uint8_t>(code);
  return true;
}

std::string_view EventText(RecordKind kind) {
  for (const EventName& event : kEvents) {
    if (event.kind == kind) return event.text;
  }
  return {};
}

bool ParseEvent(std::string_view text, RecordKind& kind) {
  for (const EventName& event : kEvents) {
    if (event.text == text) {
      kind = event.kind;
      return true;
    }
  }
  return false;
}

}  // namespace tavrin_log
