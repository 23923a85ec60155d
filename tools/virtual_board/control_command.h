// The commands a test harness gives the board on stdin, one per line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

struct ControlCommand {
  enum class Kind { kSend, kUnplug, kPlug, kRate, kQuit };
  Kind kind = Kind::kQuit;
  std::vector<std::uint8_t> bytes;  // kSend: from "raw <hex bytes>" or "frame <range> <sign> <magnitude>"
  double rate = 0;                  // kRate
};

// False with a message for the "error" reply when the line is no command.
bool ParseControlCommand(const std::string& line, ControlCommand& command, std::string& error);

}  // namespace board
