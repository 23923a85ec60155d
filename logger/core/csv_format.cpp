#include "logger/core/csv_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "protocol/frame_format.h"

namespace tavrin_log {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

struct EventName {
  RecordKind kind;
  std::string_view text;
};

// Reading is left out on purpose of the lookup: EventText gives an empty text for it, and
// ParseCsvRow takes an empty event field for a reading. Any other kind needs an entry here to be
// told apart in a row.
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

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so that a leap day comes last and shifts no later month.
  // 1970-01-01 becomes month 10 of 1969: era 4, year 369, day 306, in all 719468 days, which the
  // last line brings to 0.
  year -= month <= 2;
  // Division truncates towards zero; taking off 399 first rounds a negative year down, so that
  // year -1 falls in era -1.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  // (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31 for April,
  // 61 for May.
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes the leap days out before dividing by 365. Day 1460 is the leap day that ends year 3:
  // 1460 - 1 gives 3, where a plain division would give 4.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted with the year before, so they get the year added back.
  year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2);
}

// Reads exactly the digits of text into value.
bool ParseDigits(std::string_view text, unsigned& value) {
  // The callers bound the length, to six digits at most, so value cannot overflow. On failure
  // value may hold the digits read so far.
  if (text.empty()) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// Every row formats a time and a reading: into a buffer of the row's own and
// appended once, since a character at a time (or printf) costs more than the
// rest of the row together. At least width digits, zeros in front.
char* PutDigits(char* out, std::uint64_t value, int width) {
  char digits[20];
  const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (int count = static_cast<int>(end - digits); count < width; ++count) *out++ = '0';
  return std::copy(static_cast<const char*>(digits), end, out);
}

char* PutText(char* out, std::string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

// Room for any row's parts but its port: the time, a reading or a count, the
// range and the event, with their commas.
constexpr std::size_t kRowPartsSize = 96;

char* PutUtcTime(char* out, std::int64_t time_ms) {
  std::int64_t days = time_ms / kMsPerDay;
  std::int64_t ms_of_day = time_ms % kMsPerDay;
  if (ms_of_day < 0) {
    ms_of_day += kMsPerDay;
    --days;
  }
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, year, month, day);
  const auto seconds = static_cast<std::uint64_t>(ms_of_day / 1000);
  out = PutDigits(out, static_cast<std::uint64_t>(year), 4);
  *out++ = '-';
  out = PutDigits(out, month, 2);
  *out++ = '-';
  out = PutDigits(out, day, 2);
  *out++ = 'T';
  out = PutDigits(out, seconds / 3600, 2);
  *out++ = ':';
  out = PutDigits(out, seconds / 60 % 60, 2);
  *out++ = ':';
  out = PutDigits(out, seconds % 60, 2);
  *out++ = '.';
  out = PutDigits(out, static_cast<std::uint64_t>(ms_of_day % 1000), 3);
  *out++ = 'Z';
  return out;
}

char* PutMillivolts(char* out, std::int32_t millivolts, bool negative) {
  const std::int64_t magnitude = millivolts < 0 ? -std::int64_t{millivolts} : millivolts;
  if (millivolts < 0 || negative) *out++ = '-';
  out = PutDigits(out, static_cast<std::uint64_t>(magnitude / 1000), 1);
  *out++ = '.';
  return PutDigits(out, static_cast<std::uint64_t>(magnitude % 1000), 3);
}

char* PutRange(char* out, std::uint8_t range_code) {
  if (range_code == frame::kRangeLow) return PutText(out, "0-4V");
  if (range_code == frame::kRangeHigh) return PutText(out, "0-40V");
  return PutDigits(PutText(out, "code-"), range_code, 1);
}

bool ParseMillivolts(std::string_view text, std::int32_t& millivolts, bool& negative) {
  // The sign is kept apart from the number because "-0.000" has magnitude 0; with the flag it is
  // written back as it was read.
  negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  unsigned whole = 0;
  unsigned fraction = 0;
  // Takes one to six digits, a point and exactly three more, so the largest magnitude, 999999999,
  // fits 32 bits. "12.345" gives 12 * 1000 + 345 = 12345.
  if (point == std::string_view::npos || text.size() - point != 4 || point > 6 ||
      !ParseDigits(text.substr(0, point), whole) || !ParseDigits(text.substr(point + 1), fraction))
    return false;
  const std::int32_t magnitude = static_cast<std::int32_t>(whole * 1000 + fraction);
  millivolts = negative ? -magnitude : magnitude;
  return true;
}

// Most characters of a name are above '"' and are no comma: two comparisons each.
bool NeedsQuotes(char c) {
  return c == ',' ||
         (static_cast<unsigned char>(c) <= '"' && (c == '"' || c == '\r' || c == '\n'));
}

}  // namespace

// The port is the one field that may hold a comma or a quote: quoted as CSV does.
void AppendCsvPort(const std::string& port, std::string& out) {
  if (std::none_of(port.begin(), port.end(), NeedsQuotes)) {
    out += port;
    return;
  }
  out += '"';
  for (const char c : port) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

namespace {

// Splits a row into its fields, undoing the quoting; false on a malformed quote.
bool SplitFields(std::string_view line, std::vector<std::string>& fields) {
  // Begins with one empty field, and each comma outside quotes adds another, so empty fields are
  // kept and counted.
  fields.assign(1, std::string());
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '"' && fields.back().empty()) {
      // A quote opens quoting just while its field is empty; further on in an unquoted field it is
      // an ordinary character.
      quoted = true;
    } else {
      fields.back() += c;
    }
  }
  return !quoted;
}

// An overrun's count: 1 to 4294967295, no leading zero.
bool ParseCount(std::string_view text, std::uint32_t& count) {
  std::uint64_t value = 0;
  // Ten digits reach at most 9999999999, which 64 bits hold, so the check against the 32-bit limit
  // can come after the loop.
  if (text.empty() || text.size() > 10 || text[0] == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  count = static_cast<std::uint32_t>(value);
  return true;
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

bool ParseRange(std::string_view text, std::uint8_t& range_code) {
  if (text == "0-4V") {
    range_code = frame::kRangeLow;
    return true;
  }
  if (text == "0-40V") {
    range_code = frame::kRangeHigh;
    return true;
  }
  // Other codes are written by number, so "code-7" gives 7; a bare "code-" or one above 255 is
  // refused.
  unsigned code = 0;
  constexpr std::string_view kPrefix = "code-";
  if (text.substr(0, kPrefix.size()) != kPrefix || text.size() > kPrefix.size() + 3 ||
      !ParseDigits(text.substr(kPrefix.size()), code) || code > 255)
    return false;
  range_code = static_cast<std::uint8_t>(code);
  return true;
}

}  // namespace

void AppendMillivolts(std::int32_t millivolts, bool negative, std::string& out) {
  char text[kRowPartsSize];
  out.append(text, PutMillivolts(text, millivolts, negative));
}

void AppendUtcTime(std::int64_t time_ms, std::string& out) {
  char text[kRowPartsSize];
  out.append(text, PutUtcTime(text, time_ms));
}

void AppendRange(std::uint8_t range_code, std::string& out) {
  char text[kRowPartsSize];
  out.append(text, PutRange(text, range_code));
}

std::string FormatUtcTime(std::int64_t time_ms) {
  std::string text;
  AppendUtcTime(time_ms, text);
  return text;
}

bool ParseUtcTime(std::string_view text, std::int64_t& time_ms) {
  // 2026-12-21T14:35:00.123Z
  if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != 'Z')
    return false;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (!ParseDigits(text.substr(0, 4), year) || !ParseDigits(text.substr(5, 2), month) ||
      !ParseDigits(text.substr(8, 2), day) || !ParseDigits(text.substr(11, 2), hour) ||
      !ParseDigits(text.substr(14, 2), minute) || !ParseDigits(text.substr(17, 2), second) ||
      !ParseDigits(text.substr(20, 3), ms))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return false;
  const std::int64_t days = DaysFromCivil(year, month, day);
  // A day the month does not have (02-31) would count on into the next month.
  std::int64_t same_year = 0;
  unsigned same_month = 0, same_day = 0;
  CivilFromDays(days, same_year, same_month, same_day);
  if (same_month != month || same_day != day) return false;
  time_ms = days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000LL + ms;
  return true;
}

std::string RangeName(std::uint8_t range_code) {
  std::string text;
  AppendRange(range_code, text);
  return text;
}

std::string_view EventText(RecordKind kind) {
  for (const EventName& event : kEvents) {
    if (event.kind == kind) return event.text;
  }
  return {};
}

void AppendCsvRow(const Record& record, std::string& out) {
  AppendUtcTime(record.time_ms, out);
  out += ',';
  AppendCsvPort(record.port, out);
  AppendCsvRowAfterPort(record, out);
}

void AppendCsvRowAfterPort(const Record& record, std::string& out) {
  char parts[kRowPartsSize];
  char* at = parts;
  *at++ = ',';
  if (CarriesReading(record.kind)) {
    at = PutMillivolts(at, record.millivolts, record.negative);
    *at++ = ',';
    at = PutRange(at, record.range_code);
  } else if (record.kind == RecordKind::Overrun) {
    *at++ = ',';
    at = PutDigits(at, record.dropped, 1);
  } else {
    *at++ = ',';
  }
  *at++ = ',';
  at = PutText(at, EventText(record.kind));
  *at++ = '\n';
  out.append(parts, at);
}

bool ParseCsvRow(std::string_view line, Record& record) {
  // A file with CRLF line ends leaves the carriage return on the line.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string> fields;
  if (!SplitFields(line, fields) || fields.size() != 5) return false;
  Record parsed;
  if (!ParseUtcTime(fields[0], parsed.time_ms)) return false;
  parsed.port = fields[1];
  if (fields[4].empty()) {
    parsed.kind = RecordKind::Reading;
  } else if (!ParseEvent(fields[4], parsed.kind)) {
    return false;
  }
  if (CarriesReading(parsed.kind)) {
    if (!ParseMillivolts(fields[2], parsed.millivolts, parsed.negative) ||
        !ParseRange(fields[3], parsed.range_code))
      return false;
  } else if (parsed.kind == RecordKind::Overrun) {
    if (!fields[2].empty() || !ParseCount(fields[3], parsed.dropped)) return false;
  } else if (!fields[2].empty() || !fields[3].empty()) {
    return false;
  }
  // Only the file's recovery note belongs to no port.
  if (parsed.port.empty() != (parsed.kind == RecordKind::Recovered)) return false;
  // The caller's record is written here alone, so a refused row leaves it unchanged.
  record = std::move(parsed);
  return true;
}

}  // namespace tavrin_log
