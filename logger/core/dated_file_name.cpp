/*
 * Checks a file name pattern's % fields, and fills them in from a time's UTC text. The expansion
 * does not check the letters again, so a pattern must pass the check first.
 */
#include "logger/core/dated_file_name.h"

#include <string_view>

#include "logger/core/utc_time.h"

namespace tavrin_log {
namespace {

// Each letter here needs its case in FieldAt, where one without a case would come out as the hour.
constexpr std::string_view kFields = "YmdH";

// Where each field stands in a row's time, "2026-12-21T14:35:00.123Z", counted
// from the end, which has the same length whatever the year.
constexpr std::size_t kFromEnd = 20;  // "-12-21T14:35:00.123Z"

std::string FieldAt(char field, const std::string& utc) {
  // For the 24 characters of a four-digit year this is 4, so month, day and hour start at 5, 8 and
  // 11.
  const std::size_t year_end = utc.size() - kFromEnd;
  switch (field) {
    case 'Y':
      return utc.substr(0, year_end);
    case 'm':
      return utc.substr(year_end + 1, 2);
    case 'd':
      return utc.substr(year_end + 4, 2);
    default:  // 'H'
      return utc.substr(year_end + 7, 2);
  }
}

}  // namespace

bool CheckDatedFileName(const std::string& pattern, std::string& error) {
  const std::size_t file_name = pattern.find_last_of("/\\") + 1;  // 0 without a folder
  for (std::size_t i = pattern.find('%'); i != std::string::npos; i = pattern.find('%', i + 2)) {
    if (i + 1 == pattern.size() || kFields.find(pattern[i + 1]) == std::string_view::npos) {
      error = "'" + pattern.substr(i, 2) + "': only %Y, %m, %d and %H (UTC) can stand in a name";
      return false;
    }
    // In "%Y/log.csv" the name starts at 3 and the field at 0, so it is refused.
    if (i < file_name) {
      error = "'" + pattern.substr(i, 2) + "' in a folder's name: only the file's own name can "
              "change during a run";
      return false;
    }
  }
  return true;
}

std::string DatedFileName(const std::string& pattern, std::int64_t time_ms) {
  if (pattern.find('%') == std::string::npos) return pattern;
  const std::string utc = FormatUtcTime(time_ms);
  std::string name;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      // Steps past the letter too: "%Y%m.csv" gives "202612.csv" in December 2026.
      name += FieldAt(pattern[++i], utc);
    } else {
      name += pattern[i];
    }
  }
  return name;
}

}  // namespace tavrin_log
