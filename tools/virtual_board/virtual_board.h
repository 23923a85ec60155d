// The simulated meter board: puts frames on a pseudo-terminal at a steady rate,
// and can be unplugged and plugged in again by signal or by command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/virtual_board/board_options.h"
#include "tools/virtual_board/com_link.h"
#include "tools/virtual_board/frame_log.h"
#include "tools/virtual_board/pty_port.h"

namespace board {

class VirtualBoard {
 public:
  explicit VirtualBoard(const BoardOptions& options);
  VirtualBoard(const VirtualBoard&) = delete;
  VirtualBoard& operator=(const VirtualBoard&) = delete;
  ~VirtualBoard();

  // Runs until the duration is over, a stop signal or quit arrives, or stdin ends
  // under --control; returns the exit code (1 when the board could not start).
  int Run();

 private:
  bool Start(std::string& error);
  void Serve();

  // Connection
  bool Plug(std::string& error);
  void Unplug();

  // Sending
  void ArmFrameTimer();
  void OnFrameTimer();
  bool Send(const std::uint8_t* bytes, std::size_t count, std::string& error);

  // Events
  void OnSignal();
  void OnControlInput();
  void ExecuteControlLine(const std::string& line);
  std::string Execute(const std::string& line);
  int MillisecondsToNextDeadline() const;
  void CheckDeadlines();

  BoardOptions options_;
  PtyPort port_;
  std::vector<std::unique_ptr<ComLink>> links_;
  FrameLog log_;
  int signal_fd_ = -1;
  int timer_fd_ = -1;
  bool stdin_open_ = false;
  std::string control_input_;

  double rate_ = 0;
  std::int64_t start_ns_ = 0;
  std::uint64_t wave_index_ = 0;
  std::uint64_t frames_sent_ = 0;
  bool line_full_reported_ = false;
  bool running_ = true;
};

}  // namespace board
