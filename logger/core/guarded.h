// The barrier at the entry of every thread of the logger, and of every handler
// the web server runs: an exception that would end the process is told once on
// stderr instead (see report.h), and the caller goes on where going on is safe.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include "logger/core/report.h"

namespace tavrin_log {

// True when body returned, false when it threw (and that was told, naming what
// and, when given, what follows: "the connection is closed"). Views: the writer
// guards every sink's every record, and a string would be made for each.
template <class Body>
bool RunGuarded(std::string_view what, Body&& body, std::string_view outcome = {}) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    ReportFault(what, e.what(), outcome);
  } catch (...) {
    ReportFault(what, "an unknown exception", outcome);
  }
  return false;
}

// As above; after a fault, recover runs, guarded too: a connection closed.
template <class Body, class Recover>
void RunGuarded(std::string_view what, Body&& body, std::string_view outcome, Recover&& recover) noexcept {
  if (!RunGuarded(what, std::forward<Body>(body), outcome)) RunGuarded(what, std::forward<Recover>(recover));
}

}  // namespace tavrin_log
