// A fault while serving one connection (an exception from a library, memory that
// ran out) ends that connection only: the connections' handlers run their work
// through Guarded, which tells stderr and closes the connection, so the server's
// thread, and with it the recording, go on.
#pragma once

#include <exception>

namespace tavrin_log {

// "tavrin-log: web server: WHAT; OUTCOME" on stderr.
void ReportServerFault(const char* what, const char* outcome);

template <typename Work, typename Close>
void Guarded(Work&& work, Close&& close, const char* outcome = "the connection is closed") noexcept {
  try {
    work();
    return;
  } catch (const std::exception& error) {
    ReportServerFault(error.what(), outcome);
  } catch (...) {
    ReportServerFault("an unknown exception", outcome);
  }
  try {
    close();
  } catch (...) {
  }
}

}  // namespace tavrin_log
