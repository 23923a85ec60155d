/*
 * Converts between millisecond counts and UTC text by integer arithmetic alone, with no state kept
 * between calls. Writing splits the count into a day number and the milliseconds within that day,
 * then lays the fields out one after another. Reading checks the shape, the digits and the ranges
 * before it rebuilds the count, and sends the date through CivilFromDays to see that it comes back
 * the same.
 */
#include "logger/core/utc_time.h"

#include "logger/core/digit_text.h"

namespace tavrin_log {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from 1 March, which puts the leap day last; January and February belong to
  // the year before.
  year -= month <= 2;
  // Division truncates towards zero, so negative years are shifted first: -1 gives era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  // March becomes month 0. Adding -3 to an unsigned month wraps round to the right value.
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 1970-01-01 is year 1969 here: era 4, day 135080 of it, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365. The last term keeps an era's final day,
  // 146096, in year 399 instead of 400.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2);
}

// Room for the text of any time: a year of up to 20 digits and the 20 characters after it.
constexpr std::size_t kAnyUtcTimeSize = 40;

char* PutUtcTime(char* out, std::int64_t time_ms) {
  std::int64_t days = time_ms / kMsPerDay;
  std::int64_t ms_of_day = time_ms % kMsPerDay;
  // Before 1970 the remainder is negative: -1 ms becomes day -1 with 86399999 ms, the last
  // millisecond of 1969-12-31.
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

}  // namespace

void AppendUtcTime(std::int64_t time_ms, std::string& out) {
  char text[kAnyUtcTimeSize];
  // The text has no terminating null; the returned end bounds it.
  out.append(text, PutUtcTime(text, time_ms));
}

std::string FormatUtcTime(std::int64_t time_ms) {
  std::string text;
  AppendUtcTime(time_ms, text);
  return text;
}

// time_ms is written only on success. The length is tested first, so the fixed positions are in
// bounds.
bool ParseUtcTime(std::string_view text, std::int64_t& time_ms) {
  // 2026-12-21T14:35:00.123Z
  if (text.size() != kUtcTimeSize || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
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
  // 2026-02-31 comes back as 03-03 and is refused. The year needs no test: December has 31 days,
  // so no overrun leaves the year.
  if (same_month != month || same_day != day) return false;
  time_ms = days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000LL + ms;
  return true;
}

}  // namespace tavrin_log
