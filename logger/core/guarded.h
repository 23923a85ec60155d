// The barrier at the entry of every thread of the logger, and of every handler
// the web server runs: an exception that would end the process is told once on
// stderr instead (see report.h), and the caller goes on where going on is safe.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include "logger/core/report.h"

namespace tavrin_log {
namespace guarded_detail {

// True when body returned; otherwise tell was given the fault's text.
template <class Body, class Tell>
bool Run(Body&& body, Tell&& tell) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    tell(e.what());
  } catch (...) {
    tell("an unknown exception");
  }
  return false;
}

}  // namespace guarded_detail

// True when body returned, false when it threw (and that was told, naming what
// and, when given, what follows: "the connection is closed"). Views: the writer
// guards every sink's every record, and a string would be made for each.
template <class Body>
bool RunGuarded(std::string_view what, Body&& body, std::string_view outcome = {}) noexcept {
  return guarded_detail::Run(std::forward<Body>(body),
                             [&](const char* error) { ReportFault(what, error, outcome); });
}

// As above; after a fault, recover runs, guarded too: a connection closed.
template <class Body, class Recover>
void RunGuarded(std::string_view what, Body&& body, std::string_view outcome, Recover&& recover) noexcept {
  if (!RunGuarded(what, std::forward<Body>(body), outcome)) RunGuarded(what, std::forward<Recover>(recover));
}

// As RunGuarded, for a body run again and again (a sink given every record):
// only its first fault is told, and told is set then.
template <class Body>
bool RunGuardedTellingOnce(std::string_view what, bool& told, Body&& body) noexcept {
  return guarded_detail::Run(std::forward<Body>(body), [&](const char* error) {
    if (!std::exchange(told, true)) ReportFault(what, error);
  });
}

}  // namespace tavrin_log
