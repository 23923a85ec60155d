// --on-alarm: a command run for each alarm and port event of a board, after the
// event's row is in the file. Recording never waits for it: each board has at
// most one command running and its later events wait in order in a bounded
// queue, on a thread of the board's own, started at its first event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logger/core/child_process.h"
#include "logger/core/record.h"

namespace tavrin_log {

// How long a command may run before it is ended.
constexpr std::chrono::seconds kCommandTimeout{30};
// Events of one board waiting for its command; more are dropped and said.
constexpr std::size_t kMaxQueuedEvents = 32;

class CommandRunner final : public RecordSink {
 public:
  using MakeProcess = std::function<std::unique_ptr<ChildProcess>()>;
  // complain gets each message for stderr, without the program's name.
  CommandRunner(std::string command, MakeProcess make_process,
                std::function<void(const std::string&)> complain,
                std::chrono::milliseconds timeout = kCommandTimeout);
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;
  ~CommandRunner() { Finish(); }

  void OnRecord(const Record& record) override;

  // At the run's end: the commands queued still run, but all of them, and what
  // they started in their process group (`sleep 60 &`), end within one timeout
  // from now; what is left then is ended or dropped, and said.
  void Finish();

 private:
  struct Board {
    std::string port;
    std::deque<EnvironmentVariables> queue;
    bool running = false;  // its command runs
    std::thread thread;
  };

  // A command that ended, leaving processes of its group behind.
  struct Lingering {
    std::unique_ptr<ChildProcess> process;
    std::string what;  // "PORT: --on-alarm for EVENT at TIME"
  };

  void Work(Board& board);
  // Runs one event's command to its end or its time limit, and says how it failed.
  void RunOne(const std::string& port, const EnvironmentVariables& event);
  Board& BoardOf(const std::string& port);
  // Under the lock: drops the lingering commands whose groups are empty now.
  void ForgetEnded();
  // Under the lock: no command runs or waits, and nothing they started is left.
  bool Idle();
  // Under the lock: until Idle or the time, looking at the lingering groups now and then.
  bool AwaitIdle(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point until);
  void EndLingering();

  const std::string command_;
  const MakeProcess make_process_;
  const std::function<void(const std::string&)> complain_;
  const std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finishing_ = false;
  std::chrono::steady_clock::time_point deadline_;  // when finishing_
  std::vector<std::unique_ptr<Board>> boards_;
  std::vector<Lingering> lingering_;
};

}  // namespace tavrin_log
