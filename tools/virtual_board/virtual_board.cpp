/*
 * Drives the board from a single poll loop: signals, the frame timer, stdin and the port are all
 * descriptors that Serve watches, so the handlers share state without locks. Run calls Start,
 * stays in Serve until running_ turns false, then unplugs and flushes the log. Timer frames, --raw
 * bytes and send commands all go through Send, which writes to the port and logs what was
 * accepted. start_ns_ is the common zero for the waveform and the deadlines, so Start sets it
 * before the loop begins.
 */
#include "tools/virtual_board/virtual_board.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tools/virtual_board/control_command.h"
#include "tools/virtual_board/waveform.h"

namespace board {
namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;

// The monotonic clock ignores changes to the wall clock, and it is the clock the frame timer uses,
// so these values serve as absolute expiry times.
std::int64_t NowNs()
{
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kNsPerSecond + now.tv_nsec;
}

timespec ToTimespec(std::int64_t ns)
{
  return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

std::int64_t SecondsToNs(double seconds)
{
  return std::llround(seconds * kNsPerSecond);
}

// Lines on stdout are how a harness follows the board, so each goes out at once.
void Say(const std::string& line)
{
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void Complain(const std::string& message)
{
  std::fprintf(stderr, "virtual_board: %s\n", message.c_str());
}

// The signals are taken from a descriptor, so their handling runs in the main loop.
int OpenSignalFd()
{
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  // Blocking comes first: an unblocked SIGTERM would take its default action and end the process
  // with the links still in place.
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
  return signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
}

}  // namespace

VirtualBoard::VirtualBoard(const BoardOptions& options) : options_(options), rate_(options.rate)
{
  // Both links are optional and independent, so links_ may be empty; the ready line still reports
  // the slave path then.
  if (!options_.print_path)
    links_.push_back(std::make_unique<ComLink>(WineComPortPath(options_.wineprefix, options_.com)));
  if (!options_.link_path.empty()) links_.push_back(std::make_unique<ComLink>(options_.link_path));
}

VirtualBoard::~VirtualBoard()
{
  // Covers a Run that returned early. After a normal run this is a second Unplug, so removing
  // links and closing the port must bear repetition.
  Unplug();
  if (timer_fd_ >= 0) close(timer_fd_);
  if (signal_fd_ >= 0) close(signal_fd_);
}

int VirtualBoard::Run()
{
  std::string error;
  if (!Start(error)) {
    Complain(error);
    return 1;
  }
  Serve();
  Unplug();
  log_.Flush();
  return 0;
}

bool VirtualBoard::Start(std::string& error)
{
  // A harness that goes away must not kill the board before it removes its link.
  std::signal(SIGPIPE, SIG_IGN);
  signal_fd_ = OpenSignalFd();
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (signal_fd_ < 0 || timer_fd_ < 0) {
    error = std::string("setting up signals and timer: ") + std::strerror(errno);
    return false;
  }
  if (!options_.log_path.empty() && !log_.Open(options_.log_path, error)) return false;
  if (!Plug(error)) return false;
  start_ns_ = NowNs();
  stdin_open_ = options_.control;
  if (!options_.raw.empty() && !Send(options_.raw.data(), options_.raw.size(), error))
    Complain("--raw: " + error);
  ArmFrameTimer();
  return true;
}

void VirtualBoard::Serve()
{
  while (running_) {
    // Rebuilt on each pass because handlers open and close the port. poll skips entries with
    // descriptor -1, so the slots keep their indexes.
    pollfd fds[4] = {{signal_fd_, POLLIN, 0}, {timer_fd_, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    if (stdin_open_) fds[2].fd = STDIN_FILENO;
    if (port_.IsOpen()) fds[3].fd = port_.master_fd();
    if (poll(fds, 4, MillisecondsToNextDeadline()) < 0) {
      if (errno == EINTR) continue;
      Complain(std::string("poll: ") + std::strerror(errno));
      return;
    }
    if (fds[0].revents != 0) OnSignal();
    if (fds[1].revents != 0) OnFrameTimer();
    if (fds[2].revents != 0) OnControlInput();
    // A signal or command handled just above may have closed the port since poll returned.
    if (fds[3].revents != 0 && port_.IsOpen()) port_.DiscardInput();
    CheckDeadlines();
  }
}

bool VirtualBoard::Plug(std::string& error)
{
  // Plugging in twice succeeds without a second ready line.
  if (port_.IsOpen()) return true;
  if (!port_.Open(error)) return false;
  for (const auto& link : links_) {
    if (!link->Create(port_.slave_path(), error)) {
      // Removes the links already made, so a failed plug leaves nothing half connected.
      Unplug();
      return false;
    }
  }
  Say("ready " + port_.slave_path());
  return true;
}

// The links go first, so the program never finds a port that leads nowhere.
void VirtualBoard::Unplug()
{
  for (const auto& link : links_) link->Remove();
  port_.Close();
}

// Absolute, periodic deadlines: frame k leaves at start + k / rate however long sending took.
void VirtualBoard::ArmFrameTimer()
{
  // An all-zero schedule disarms the timer, so a rate of 0 stops the frames. At rate 10 the
  // interval is 100000000 ns, and the first frame is due at once.
  itimerspec schedule{};
  if (rate_ > 0) {
    schedule.it_interval = ToTimespec(std::llround(kNsPerSecond / rate_));
    schedule.it_value = ToTimespec(NowNs());
  }
  timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &schedule, nullptr);
}

// One frame per wake-up: a board that fell behind does not burst to catch up.
void VirtualBoard::OnFrameTimer()
{
  std::uint64_t expirations = 0;
  // Reading comes before the port check because it clears the timer's readiness; otherwise poll
  // would return at once, over and over, while unplugged.
  if (read(timer_fd_, &expirations, sizeof expirations) != sizeof expirations) return;
  if (!port_.IsOpen()) return;
  auto frame = WaveFrame(options_.wave, wave_index_, (NowNs() - start_ns_) / 1e9);
  // Counts dropped frames too, so a drop leaves a gap in the sequence wave. With bad_every 5,
  // indexes 4 and 9 are the first to be corrupted.
  ++wave_index_;
  if (options_.bad_every != 0 && wave_index_ % options_.bad_every == 0) CorruptChecksum(frame);
  std::string error;
  if (Send(frame.data(), frame.size(), error)) {
    // A success rearms the complaint, so each unbroken run of drops is reported once.
    line_full_reported_ = false;
  } else if (!line_full_reported_) {
    Complain("frame dropped: " + error);
    line_full_reported_ = true;
  }
}

bool VirtualBoard::Send(const std::uint8_t* bytes, std::size_t count, std::string& error)
{
  const std::int64_t sent_ns = NowNs();
  if (!port_.Write(bytes, count, error)) return false;
  // frames_sent_ numbers every accepted write, raw and command bytes included, so it can differ
  // from wave_index_.
  log_.Record(sent_ns, frames_sent_++, bytes, count);
  return true;
}

void VirtualBoard::OnSignal()
{
  signalfd_siginfo info{};
  // The descriptor is non-blocking, so the loop drains all pending signals and ends when none is
  // left.
  while (read(signal_fd_, &info, sizeof info) == sizeof info) {
    std::string error;
    if (info.ssi_signo == SIGUSR1) {
      Unplug();
    } else if (info.ssi_signo == SIGUSR2) {
      if (!Plug(error)) Complain("plugging in again: " + error);
    } else {
      running_ = false;
    }
  }
}

void VirtualBoard::OnControlInput()
{
  char chunk[1024];
  const ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // End of input or a read error stops the board; an unfinished line is not executed.
  if (count <= 0) {
    stdin_open_ = false;
    running_ = false;
    return;
  }
  control_input_.append(chunk, static_cast<std::size_t>(count));
  std::size_t end = 0;
  // A read may hold several lines or part of one; the remainder waits for its newline. Lines after
  // a quit are not run.
  while (running_ && (end = control_input_.find('\n')) != std::string::npos) {
    const std::string line = control_input_.substr(0, end);
    control_input_.erase(0, end + 1);
    ExecuteControlLine(line);
  }
}

// The reply goes out after the command has taken effect, so a harness can wait for it.
void VirtualBoard::ExecuteControlLine(const std::string& line)
{
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  const std::string error = Execute(line);
  log_.Flush();
  Say(error.empty() ? "ok" : "error " + error);
}

std::string VirtualBoard::Execute(const std::string& line)
{
  // An empty result means success. Send and Plug report failure through error, so their return
  // values are not needed here.
  ControlCommand command;
  std::string error;
  if (!ParseControlCommand(line, command, error)) return error;
  switch (command.kind) {
    case ControlCommand::Kind::kSend:
      if (!port_.IsOpen()) return "unplugged";
      Send(command.bytes.data(), command.bytes.size(), error);
      break;
    case ControlCommand::Kind::kUnplug: Unplug(); break;
    case ControlCommand::Kind::kPlug: Plug(error); break;
    case ControlCommand::Kind::kRate:
      rate_ = command.rate;
      ArmFrameTimer();
      break;
    case ControlCommand::Kind::kQuit: running_ = false; break;
  }
  return error;
}

int VirtualBoard::MillisecondsToNextDeadline() const
{
  std::int64_t deadline_ns = -1;
  for (const auto& seconds : {options_.unplug_after, options_.duration}) {
    if (!seconds) continue;
    const std::int64_t ns = start_ns_ + SecondsToNs(*seconds);
    if (deadline_ns < 0 || ns < deadline_ns) deadline_ns = ns;
  }
  // Without a deadline, poll waits indefinitely.
  if (deadline_ns < 0) return -1;
  const std::int64_t remaining_ns = deadline_ns - NowNs();
  if (remaining_ns <= 0) return 0;
  // Rounded up so poll does not wake early and spin: 1200000 ns gives 2 ms. The cap keeps the
  // value within int, and a longer wait simply takes another pass.
  return static_cast<int>(std::min<std::int64_t>((remaining_ns + 999999) / 1000000, 1 << 30));
}

void VirtualBoard::CheckDeadlines()
{
  const std::int64_t elapsed_ns = NowNs() - start_ns_;
  const auto reached = [elapsed_ns](const std::optional<double>& seconds) {
    return seconds && elapsed_ns >= SecondsToNs(*seconds);
  };
  // Whichever limit comes first ends the loop; Run then does the unplugging.
  if (reached(options_.unplug_after) || reached(options_.duration)) running_ = false;
}

}  // namespace board
