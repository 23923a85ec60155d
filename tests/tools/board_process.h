// Runs the virtual board as a child process with its stdin, stdout and stderr on pipes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class BoardProcess {
 public:
  explicit BoardProcess(const std::vector<std::string>& arguments);
  BoardProcess(const BoardProcess&) = delete;
  BoardProcess& operator=(const BoardProcess&) = delete;
  ~BoardProcess();

  // The next line on stdout without its newline; empty after a timeout or at the end.
  std::string ReadLine(int timeout_ms = 5000);
  // Sends a command line and returns the board's reply line.
  std::string Command(const std::string& line);
  void CloseInput();
  void Signal(int signal);
  // The exit code, or -1 when the board did not exit by itself.
  int Wait();
  std::string ReadAllErrors();

 private:
  pid_t pid_ = -1;
  int input_fd_ = -1;
  int output_fd_ = -1;
  int error_fd_ = -1;
  std::string output_;
};

// Bytes from fd until count have arrived or timeout_ms passed without any.
std::vector<unsigned char> ReadBytes(int fd, std::size_t count, int timeout_ms = 5000);
