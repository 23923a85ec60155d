/*
 * Keeps the parent's side of a conversation with a spawned board: the constructor sets up pid and
 * descriptors, and the other methods use them. Output bytes collect in output_, from which
 * ReadLine cuts one line at a time, and Command is a write followed by one ReadLine. Waits are
 * bounded by poll timeouts or a retry count, so a silent board yields an empty or short result
 * instead of a hung test.
 */
#include "board_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {

bool WaitReadable(int fd, int timeout_ms)
{
  pollfd readable = {fd, POLLIN, 0};
  // A hang-up also makes poll return 1, so the caller's read then sees the end.
  return poll(&readable, 1, timeout_ms) == 1;
}

}  // namespace

BoardProcess::BoardProcess(const std::vector<std::string>& arguments)
{
  int input[2], output[2], errors[2];
  if (pipe(input) != 0 || pipe(output) != 0 || pipe(errors) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  // If the child kept its copy of input[1], closing the parent's end would never give it end of
  // input.
  for (const int fd : {input[1], output[0], errors[0]}) posix_spawn_file_actions_addclose(&actions, fd);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(VIRTUAL_BOARD_PATH));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, VIRTUAL_BOARD_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);

  // With output[1] still open here, reads would never reach the end after the board exits.
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  input_fd_ = input[1];
  output_fd_ = output[0];
  error_fd_ = errors[0];
}

BoardProcess::~BoardProcess()
{
  // Wait sets pid_ to -1 once the child is reaped, so a reaped pid is not signalled here.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {input_fd_, output_fd_, error_fd_})
    if (fd >= 0) close(fd);
}

std::string BoardProcess::ReadLine(int timeout_ms)
{
  for (;;) {
    const std::size_t end = output_.find('\n');
    if (end != std::string::npos) {
      const std::string line = output_.substr(0, end);
      output_.erase(0, end + 1);
      return line;
    }
    char chunk[256];
    // The timeout covers each wait for more bytes, not the whole line; a partial line stays in
    // output_.
    if (!WaitReadable(output_fd_, timeout_ms)) return "";
    const ssize_t count = read(output_fd_, chunk, sizeof chunk);
    if (count <= 0) return "";
    output_.append(chunk, static_cast<std::size_t>(count));
  }
}

std::string BoardProcess::Command(const std::string& line)
{
  const std::string text = line + "\n";
  if (write(input_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
  return ReadLine();
}

void BoardProcess::CloseInput()
{
  close(input_fd_);
  input_fd_ = -1;
}

void BoardProcess::Signal(int signal)
{
  kill(pid_, signal);
}

int BoardProcess::Wait()
{
  // 500 tries 10 ms apart give the board about five seconds.
  for (int attempt = 0; attempt < 500; ++attempt) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string BoardProcess::ReadAllErrors()
{
  std::string errors;
  char chunk[256];
  ssize_t count = 0;
  while (WaitReadable(error_fd_, 1000) && (count = read(error_fd_, chunk, sizeof chunk)) > 0)
    errors.append(chunk, static_cast<std::size_t>(count));
  return errors;
}

std::vector<unsigned char> ReadBytes(int fd, std::size_t count, int timeout_ms)
{
  std::vector<unsigned char> bytes(count);
  std::size_t received = 0;
  while (received < count && WaitReadable(fd, timeout_ms)) {
    const ssize_t got = read(fd, bytes.data() + received, count - received);
    if (got <= 0) break;
    received += static_cast<std::size_t>(got);
  }
  bytes.resize(received);
  return bytes;
}
