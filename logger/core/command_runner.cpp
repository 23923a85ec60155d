/*
 * Runs the configured command for alarm and port events, with one queue and one worker thread per
 * port, so that a port's events run in order and a slow command holds up no other port. OnRecord
 * queues an event, Work takes them out one by one, and RunOne waits for each command and ends it
 * at its time limit. Finish sets a common deadline, lets the workers drain their queues until
 * then, joins them, and last ends what the commands left in the background. mutex_ guards the
 * queues, the running flags and lingering_.
 */
#include "logger/core/command_runner.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "logger/core/reading_text.h"
#include "logger/core/utc_time.h"

namespace tavrin_log {
namespace {

// The event's variables: its volts and range are empty for a port event, as its row's are.
EnvironmentVariables EventVariables(const Record& record) {
  std::string volts;
  std::string range;
  if (CarriesReading(record.kind)) {
    AppendMillivolts(record.millivolts, record.negative, volts);
    AppendRange(record.range_code, range);
  }
  // EventOf and TimeOf read by position: the event must stay first and the time last.
  return {{"TAVRIN_EVENT", std::string(EventText(record.kind))},
          {"TAVRIN_PORT", record.port},
          {"TAVRIN_VOLTS", volts},
          {"TAVRIN_RANGE", range},
          {"TAVRIN_TIME", FormatUtcTime(record.time_ms)}};
}

// Whole seconds come out bare and fractions short: 30000 ms gives "30", 1500 ms gives "1.5".
std::string SecondsText(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(time.count()) / 1000.0);
  return text;
}

const std::string& EventOf(const EnvironmentVariables& variables) {
  return variables.front().second;
}

const std::string& TimeOf(const EnvironmentVariables& variables) {
  return variables.back().second;
}

// How long the end of a run waits for the commands left before it says so.
constexpr std::chrono::seconds kQuietEnd{1};
// How often the end looks whether what the commands started has ended: no one tells.
constexpr std::chrono::milliseconds kLingerPoll{50};

// The events that run the command.
bool RunsCommand(RecordKind kind) {
  switch (kind) {
    case RecordKind::AlarmLow:
    case RecordKind::AlarmHigh:
    case RecordKind::AlarmClear:
    case RecordKind::PortLost:
    case RecordKind::PortBack:
      return true;
    default:
      return false;
  }
}

}  // namespace

CommandRunner::CommandRunner(std::string command, MakeProcess make_process,
                             std::function<void(const std::string&)> complain,
                             std::chrono::milliseconds timeout)
    : command_(std::move(command)),
      make_process_(std::move(make_process)),
      complain_(std::move(complain)),
      timeout_(timeout) {}

void CommandRunner::OnRecord(const Record& record) {
  if (!RunsCommand(record.kind)) return;
  // Filled under the lock but reported after it, so that complain_ does not run with mutex_ held.
  std::string dropped;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // From here on no board is added, which lets Finish walk boards_ without the lock.
    if (finishing_) return;
    Board& board = BoardOf(record.port);
    // A full queue keeps its older events and drops the new one. An event whose command is running
    // has left the queue and does not count.
    if (board.queue.size() >= kMaxQueuedEvents) {
      dropped = record.port + ": " + std::to_string(kMaxQueuedEvents) +
                " events wait for --on-alarm already; its " + std::string(EventText(record.kind)) +
                " at " + FormatUtcTime(record.time_ms) + " runs no command";
    } else {
      board.queue.push_back(EventVariables(record));
    }
  }
  // The workers and the end share wake_: waking just one could pick a board with nothing to do and
  // leave this event waiting.
  if (dropped.empty()) wake_.notify_all();
  else complain_(dropped);
}

void CommandRunner::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finishing_) return;
    finishing_ = true;
    deadline_ = std::chrono::steady_clock::now() + timeout_;
    wake_.notify_all();
    // A longer end would seem to hang without a word.
    const auto quiet_end = std::min(deadline_, std::chrono::steady_clock::now() + kQuietEnd);
    // With a timeout of 500 ms, quiet_end is the deadline itself and nothing is said; with 30 s,
    // the message comes after one second.
    if (!AwaitIdle(lock, quiet_end) && quiet_end < deadline_) {
      lock.unlock();
      complain_("waiting at most " + SecondsText(timeout_) + " s for the --on-alarm commands left");
    }
  }
  for (const auto& board : boards_) {
    if (board->thread.joinable()) board->thread.join();
  }
  // Must follow the joins: until its thread ends, a worker may still add to lingering_.
  EndLingering();
}

void CommandRunner::ForgetEnded() {
  lingering_.erase(std::remove_if(lingering_.begin(), lingering_.end(),
                                  [](const Lingering& left) { return !left.process->Lingers(); }),
                   lingering_.end());
}

// The caller holds mutex_, as for ForgetEnded, which changes lingering_.
bool CommandRunner::Idle() {
  ForgetEnded();
  return lingering_.empty() &&
         std::all_of(boards_.begin(), boards_.end(),
                     [](const auto& board) { return !board->running && board->queue.empty(); });
}

bool CommandRunner::AwaitIdle(std::unique_lock<std::mutex>& lock,
                              std::chrono::steady_clock::time_point until) {
  for (;;) {
    if (Idle()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    // The wait releases mutex_, so the workers can go on meanwhile.
    wake_.wait_until(lock, std::min(until, now + kLingerPoll));
  }
}

void CommandRunner::EndLingering() {
  std::vector<Lingering> left;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    AwaitIdle(lock, deadline_);
    // Taken out under the lock and killed after it, since Kill waits for the end of each process.
    left.swap(lingering_);
  }
  for (Lingering& still : left) {
    still.process->Kill();
    complain_(still.what + ": what it started still ran at the run's end and was ended");
  }
}

// Called with mutex_ held. Each Board sits behind a pointer, so the reference its thread keeps
// stays valid when boards_ grows.
CommandRunner::Board& CommandRunner::BoardOf(const std::string& port) {
  for (const auto& board : boards_) {
    if (board->port == port) return *board;
  }
  boards_.push_back(std::make_unique<Board>());
  Board& board = *boards_.back();
  board.port = port;
  board.thread = std::thread([this, &board] { Work(board); });
  return board;
}

void CommandRunner::Work(Board& board) {
  for (;;) {
    EnvironmentVariables event;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return finishing_ || !board.queue.empty(); });
      // An empty queue here means the run is finishing; a queue with events is still worked off
      // until the deadline.
      if (board.queue.empty()) return;
      if (finishing_ && std::chrono::steady_clock::now() >= deadline_) {
        const std::size_t left = board.queue.size();
        board.queue.clear();
        lock.unlock();
        wake_.notify_all();  // the end may wait for this board to be idle
        complain_(board.port + ": the run ended; " + std::to_string(left) +
                  " more events ran no --on-alarm command");
        return;
      }
      event = std::move(board.queue.front());
      board.queue.pop_front();
      // Set under the same lock as the pop, or Idle could find the queue empty and miss the
      // command about to start.
      board.running = true;
    }
    // An exception leaving the thread would end the whole program; caught here, it costs one event
    // and running is still reset below.
    try {
      RunOne(board.port, event);
    } catch (const std::exception& error) {
      complain_(board.port + ": --on-alarm: " + error.what());
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      board.running = false;
    }
    wake_.notify_all();
  }
}

void CommandRunner::RunOne(const std::string& port, const EnvironmentVariables& event) {
  const std::string what = port + ": --on-alarm for " + EventOf(event) + " at " + TimeOf(event);
  auto process = make_process_();
  std::string error;
  if (!process->Start(command_, event, error)) {
    complain_(what + " did not start: " + error);
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + timeout_;
  bool run_end = false;  // the run's end comes before the command's own time is up
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // One look is enough: if Finish comes later, its deadline_ is later than this one too. With a
    // limit of 30 s and a run ending at 100 s, a command started at 110 s gets 20 s, up to 130.
    if (finishing_ && deadline_ < deadline) {
      deadline = deadline_;
      run_end = true;
    }
  }
  std::string failure;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // left is negative once the deadline has passed; zero still asks whether the command has ended.
  if (process->Wait(std::max(left, std::chrono::milliseconds::zero()), failure)) {
    if (!failure.empty()) complain_(what + " " + failure);
    // What it started in the background may run on until the run's end.
    if (process->Lingers()) {
      const std::lock_guard<std::mutex> lock(mutex_);
      // Dropping the ended ones at each addition keeps the list from growing through a long run.
      ForgetEnded();
      lingering_.push_back({std::move(process), what});
    }
    return;
  }
  process->Kill();
  if (run_end)
    complain_(port + ": the run ended; its --on-alarm for " + EventOf(event) + " at " +
              TimeOf(event) + " was still running and was ended");
  else
    complain_(what + " still ran after " + SecondsText(timeout_) + " s and was ended");
}

}  // namespace tavrin_log
