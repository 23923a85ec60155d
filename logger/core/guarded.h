// The body of a thread of the logger, guarded: an exception that would end the
// process is told on stderr instead, and the run goes on.
#pragma once

#include <cstdio>
#include <exception>
#include <string>

namespace tavrin_log {

// True when body returned, false when it threw (and that was told, naming what).
template <class Body>
bool RunGuarded(const std::string& what, Body&& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin-log: %s: %s\n", what.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "tavrin-log: %s: an unknown exception\n", what.c_str());
  }
  return false;
}

}  // namespace tavrin_log
