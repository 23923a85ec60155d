// The console on a POSIX system: a terminal on stdout, and the stop signals
// taken by a thread of their own with sigwait, so no handler runs in a board thread.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "logger/core/console.h"

namespace tavrin_log {

bool StdoutIsTerminal() {
  const char* term = std::getenv("TERM");
  return isatty(STDOUT_FILENO) == 1 && (term == nullptr || std::strcmp(term, "dumb") != 0);
}

void OnStopRequest(std::function<void()> on_stop) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  // Blocked here, and so in every thread started after this.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A reader of stdout that goes away is no request to stop: the write fails instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::thread([signals, on_stop = std::move(on_stop)] {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) return;
    on_stop();
    // A second request is not waited for: the signal's own action ends the process.
    sigwait(&signals, &signal);
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    raise(signal);
  }).detach();
}

}  // namespace tavrin_log
