// A --csv name that may hold %Y, %m, %d and %H: the year, month, day and hour
// (UTC) of a row's time, so that a run writes a file per year, month, day or hour.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin_log {

// Every name holds for a whole UTC hour at least.
constexpr std::int64_t kMsPerHour = 3600000;

// False with a message for a name that holds another % sequence (a lone % too),
// or a field in a folder's name: the folders must exist at the start, so that
// no change of file can fail on a missing one.
bool CheckDatedFileName(const std::string& pattern, std::string& error);

// The name pattern gives at time_ms (milliseconds since the Unix epoch); a
// pattern that passed the check.
std::string DatedFileName(const std::string& pattern, std::int64_t time_ms);

}  // namespace tavrin_log
