// The logger's file format: one CSV row per record, and reading a row back.
//   time,port,volts,range,event
//   2026-12-21T14:35:00.123Z,/dev/ttyUSB0,-12.345,0-40V,
//   2026-12-21T14:35:01.000Z,/dev/ttyUSB0,,,port-lost
//   2026-12-21T14:35:04.000Z,/dev/ttyUSB0,,57,overrun     (the count of rows dropped)
#pragma once

#include <string>
#include <string_view>

#include "logger/core/record.h"

namespace tavrin_log {

// The file's first line, without its line end.
constexpr std::string_view kCsvHeader = "time,port,volts,range,event";

// Appends the record's row with its line end ("\n").
void AppendCsvRow(const Record& record, std::string& out);
// A row's parts, for a writer that keeps a time or a port's field made once:
// the port's field (quoted when it must be), and the rest of the row after it,
// from its comma to the line end.
void AppendCsvPort(const std::string& port, std::string& out);
void AppendCsvRowAfterPort(const Record& record, std::string& out);

// Reads one row (without its line end; a trailing "\r" is allowed) into record;
// false for the header and for anything that is not a row of this format.
bool ParseCsvRow(std::string_view line, Record& record);

}  // namespace tavrin_log
