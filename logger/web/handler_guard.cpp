/*
 * Prints a fault and its outcome to stderr as one flushed line.
 */
#include "logger/web/handler_guard.h"

#include <cstdio>

namespace tavrin_log {

void ReportServerFault(const char* what, const char* outcome) {
  std::fprintf(stderr, "tavrin-log: web server: %s; %s\n", what, outcome);
  std::fflush(stderr);
}

}  // namespace tavrin_log
