// What the logger tells the user on stderr, and the codes it ends with. Every
// line it tells starts with the program's name, which is written here alone.
#pragma once

#include <string_view>

namespace tavrin_log {

constexpr const char* kProgramName = "tavrin-log";

constexpr int kExitFailure = 1;  // the run could not start, or a fault ended it
constexpr int kExitUsage = 2;    // the command line was refused

// "tavrin-log: MESSAGE" and a new line, in one write, so that lines told from
// several threads never run into each other.
void Report(std::string_view message);

// A fault caught at a thread's barrier: "tavrin-log: WHAT: ERROR", followed by
// "; OUTCOME" when one is given. Makes no string: it is told when memory ran out too.
void ReportFault(std::string_view what, const char* error, std::string_view outcome = {}) noexcept;

}  // namespace tavrin_log
