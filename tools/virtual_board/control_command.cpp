/*
 * Parses one line of text into a ControlCommand without carrying it out. The first word picks a
 * parser, which reads the rest from the same stream and rejects leftovers. Commands that send
 * bytes both end as kSend, so whoever runs them need not know whether the bytes came as hex or as
 * frame fields. The command is meaningful only when the result is true.
 */
#include "tools/virtual_board/control_command.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "tools/virtual_board/board_frames.h"
#include "tools/virtual_board/board_options.h"

namespace board {
namespace {

// Decimal, or hex with 0x in front (range codes are often written 0x14).
bool ParseField(const std::string& text, unsigned long limit, unsigned long& value)
{
  // Also refuses a missing field, which arrives as empty text, and "-1", which strtoul would wrap
  // to a huge value.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // The base is chosen here so that a leading zero does not mean octal: "010" is 10, and "0x14" is
  // 20. A bare "0x" is read as decimal, stops at the x and is refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char* end = nullptr;
  errno = 0;
  value = std::strtoul(text.c_str(), &end, hex ? 16 : 10);
  return errno == 0 && *end == '\0' && value <= limit;
}

bool ParseFrame(std::istringstream& arguments, ControlCommand& command, std::string& error)
{
  std::string range_text, sign_text, magnitude_text, extra;
  arguments >> range_text >> sign_text >> magnitude_text;
  unsigned long range = 0, sign = 0, magnitude = 0;
  // The limits guarantee that the casts below lose nothing. Within them no value is refused, so a
  // frame can carry a range or sign that FrameForVolts would not produce.
  if (!ParseField(range_text, 0xFF, range) || !ParseField(sign_text, 0xFF, sign) ||
      !ParseField(magnitude_text, 0xFFFF, magnitude) || (arguments >> extra)) {
    error = "usage: frame <range code 0-255> <sign 0-255> <magnitude 0-65535>";
    return false;
  }
  const auto frame = BuildMeasurementFrame(static_cast<std::uint8_t>(range),
                                           static_cast<std::uint8_t>(sign),
                                           static_cast<std::uint16_t>(magnitude));
  command.kind = ControlCommand::Kind::kSend;
  command.bytes.assign(frame.begin(), frame.end());
  return true;
}

bool ParseRaw(std::istringstream& arguments, ControlCommand& command, std::string& error)
{
  std::string rest;
  // Takes the remainder whole, including the blank after the command word, because ParseHex does
  // its own splitting.
  std::getline(arguments, rest);
  const auto bytes = ParseHex(rest);
  if (!bytes || bytes->empty()) {
    error = "usage: raw <hex bytes>, such as raw 1B 10 02";
    return false;
  }
  command.kind = ControlCommand::Kind::kSend;
  command.bytes = *bytes;
  return true;
}

bool ParseRateCommand(std::istringstream& arguments, ControlCommand& command, std::string& error)
{
  std::string text, extra;
  arguments >> text;
  if (arguments >> extra) {
    error = "usage: rate <frames per second>";
    return false;
  }
  command.kind = ControlCommand::Kind::kRate;
  // A missing number reaches ParseRate as empty text and is refused there. By then the kind is
  // already set.
  return ParseRate(text, command.rate, error);
}

bool ParseBare(std::istringstream& arguments, ControlCommand::Kind kind, ControlCommand& command,
               std::string& error)
{
  std::string extra;
  if (arguments >> extra) {
    error = "unexpected '" + extra + "'";
    return false;
  }
  command.kind = kind;
  return true;
}

}  // namespace

// Names are case-sensitive. Reading by words drops surrounding blanks and a trailing carriage
// return, so "quit" from a CR LF sender still matches. A blank line is reported as an unknown
// command with an empty name.
bool ParseControlCommand(const std::string& line, ControlCommand& command, std::string& error)
{
  std::istringstream arguments(line);
  std::string name;
  arguments >> name;
  if (name == "raw") return ParseRaw(arguments, command, error);
  if (name == "frame") return ParseFrame(arguments, command, error);
  if (name == "rate") return ParseRateCommand(arguments, command, error);
  if (name == "unplug") return ParseBare(arguments, ControlCommand::Kind::kUnplug, command, error);
  if (name == "plug") return ParseBare(arguments, ControlCommand::Kind::kPlug, command, error);
  if (name == "quit") return ParseBare(arguments, ControlCommand::Kind::kQuit, command, error);
  error = "unknown command '" + name + "'";
  return false;
}

}  // namespace board
