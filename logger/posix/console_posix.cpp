// The console on a POSIX system: a terminal on stdout, its live lines drawn with
// ANSI cursor movements, and the stop signals taken by a thread of their own with
// sigwait, so no handler runs in a board thread.
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "logger/core/child_process.h"
#include "logger/core/console.h"

namespace tavrin_log {

namespace {

// Back to the first live line, then each line rewritten and the rest of it
// cleared. The lines are fitted to the width, and wrapping is off meanwhile
// besides: a terminal narrowed between two draws cuts a line at its edge
// instead of taking two rows, which going back would miscount.
class AnsiLiveScreen : public LiveScreen {
 public:
  std::size_t Columns() override {
    winsize size = {};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  }

  bool Draw(const std::vector<std::string>& lines) override {
    std::string text = "\x1b[?7l";
    if (lines_drawn_ > 0) text += "\x1b[" + std::to_string(lines_drawn_) + "A";
    for (const std::string& line : lines) {
      const std::size_t alarm = line.find(kAlarmMark);
      text += "\r";
      if (alarm == std::string::npos) {
        text += line;
      } else {
        text.append(line, 0, alarm);
        text += "\x1b[1;31m";
        text.append(line, alarm + 1, std::string::npos);
        text += "\x1b[0m";
      }
      text += "\x1b[K\n";
    }
    text += "\x1b[?7h";
    lines_drawn_ = lines.size();
    return WriteStdout(text);
  }

 private:
  std::size_t lines_drawn_ = 0;
};

// What a SIGHUP runs; set and taken back by the run, read by the signals' thread.
struct ReopenAction {
  std::mutex mutex;
  std::function<void()> action;
};

ReopenAction& Reopen() {
  static auto* reopen = new ReopenAction;  // never destroyed: the signals' thread outlives main
  return *reopen;
}

// The next signal that asks for a stop; the SIGHUPs before it reopen the file
// while the run has one.
int AwaitStopSignal(const sigset_t& signals) {
  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) return 0;
    if (signal != SIGHUP) return signal;
    ReopenAction& reopen = Reopen();
    const std::lock_guard<std::mutex> lock(reopen.mutex);
    if (!reopen.action) return signal;
    reopen.action();
  }
}

}  // namespace

bool WriteStdout(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

std::unique_ptr<LiveScreen> MakeLiveScreen() { return std::make_unique<AnsiLiveScreen>(); }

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
    if (AwaitStopSignal(signals) == 0) return;
    on_stop();
    // A second request is not waited for: the signal's own action ends the
    // process, and what the --on-alarm commands started with it.
    const int signal = AwaitStopSignal(signals);
    EndEveryCommand();
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    raise(signal);
  }).detach();
}

void OnReopenRequest(std::function<void()> on_reopen) {
  ReopenAction& reopen = Reopen();
  const std::lock_guard<std::mutex> lock(reopen.mutex);
  reopen.action = std::move(on_reopen);
}

}  // namespace tavrin_log
