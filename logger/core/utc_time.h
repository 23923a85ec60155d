// The logger's times: "2026-12-21T14:35:00.123Z" for milliseconds since the Unix
// epoch, written and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin_log {

// The text's length for the years 0 to 9999.
constexpr std::size_t kUtcTimeSize = 24;

void AppendUtcTime(std::int64_t time_ms, std::string& out);
std::string FormatUtcTime(std::int64_t time_ms);
// False for anything but a time of exactly this form on a day the calendar has.
bool ParseUtcTime(std::string_view text, std::int64_t& time_ms);

}  // namespace tavrin_log
