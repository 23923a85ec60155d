// The body of a thread of the logger, guarded: an exception that would end the
// process is told on stderr instead, and the run goes on.
#pragma once

#include <cstdio>
#include <exception>
#include <string_view>

namespace tavrin_log {

// True when body returned, false when it threw (and that was told, naming
// what). A view: the writer guards every batch, and a string would be made
// for each.
template <class Body>
bool RunGuarded(std::string_view what, Body&& body) {
  const int length = static_cast<int>(what.size());
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin-log: %.*s: %s\n", length, what.data(), e.what());
  } catch (...) {
    std::fprintf(stderr, "tavrin-log: %.*s: an unknown exception\n", length, what.data());
  }
  return false;
}

}  // namespace tavrin_log
