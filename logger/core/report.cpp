/*
 * Formats each message as one line on stderr and flushes it at once.
 */
#include "logger/core/report.h"

#include <cstdio>

namespace tavrin_log {
namespace {

// The precision of "%.*s" must be an int; it bounds the read, since a string_view need not end in
// a null character.
int LengthOf(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

void Report(std::string_view message) {
  std::fprintf(stderr, "%s: %.*s\n", kProgramName, LengthOf(message), message.data());
  std::fflush(stderr);
}

void ReportFault(std::string_view what, const char* error, std::string_view outcome) noexcept {
  const char* separator = outcome.empty() ? "" : "; ";
  std::fprintf(stderr, "%s: %.*s: %s%s%.*s\n", kProgramName, LengthOf(what), what.data(), error,
               separator, LengthOf(outcome), outcome.data());
  std::fflush(stderr);
}

}  // namespace tavrin_log
