/*
 * Reads the command line into BoardOptions. Flags are tried first; any other name is looked up in
 * a table of handlers, each of which checks its value and stores it. A handler words its complaint
 * without the option's name, which ParseOptions puts in front. Once the arguments are read, the
 * choice of port is checked as a whole, since its options depend on each other and may come in any
 * order. Parsing stops at the first error, and options read before it stay set.
 */
#include "tools/virtual_board/board_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "tools/virtual_board/board_frames.h"

namespace board {
namespace {

constexpr int kMaxComPort = 256;  // Wine's highest COM port

// Takes what strtod takes, so "1e3" and "-2.5" pass. The value may be overwritten even when the
// result is false.
bool ParseNumber(const std::string& text, double& value)
{
  // Needed because strtod stops at the terminator of an empty text, which would otherwise pass as
  // 0.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  // Trailing text such as "5V" leaves end short of the terminator, an overflow sets errno, and
  // isfinite turns away "inf" and "nan", which strtod accepts.
  return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool ParseCount(const std::string& text, std::uint64_t& value)
{
  // strtoull skips leading blanks and accepts a sign, turning "-1" into the largest 64-bit value,
  // so the text must start with a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

bool ParseWave(const std::string& text, Wave& wave)
{
  static const std::map<std::string, Wave> kWaves = {
      {"constant", Wave::kConstant}, {"steps", Wave::kSteps},
      {"ramp", Wave::kRamp},         {"sine", Wave::kSine},
      {"sequence", Wave::kSequence},
  };
  const auto found = kWaves.find(text);
  if (found == kWaves.end()) return false;
  wave = found->second;
  return true;
}

// Always returns false, so a handler can set its message and give up in one statement.
bool Fail(std::string& error, std::string message)
{
  error = std::move(message);
  return false;
}

std::string Quoted(const std::string& value)
{
  return "'" + value + "'";
}

// Each option that takes a value: how it is read, and what an unfit value is told.
using ValueHandler = bool (*)(const std::string& value, BoardOptions& options, std::string& error);

bool SetWineprefix(const std::string& value, BoardOptions& options, std::string& error)
{
  if (value.empty()) return Fail(error, "needs a folder");
  options.wineprefix = value;
  return true;
}

bool SetCom(const std::string& value, BoardOptions& options, std::string& error)
{
  std::uint64_t port = 0;
  // The range is checked in 64 bits before narrowing; otherwise 4294967297 could end up as port 1.
  // Port 0 must stay refused because CheckPortChoice reads 0 as no port given.
  if (!ParseCount(value, port) || port < 1 || port > kMaxComPort)
    return Fail(error, Quoted(value) + " is not a port number from 1 to 256");
  options.com = static_cast<int>(port);
  return true;
}

bool SetWave(const std::string& value, BoardOptions& options, std::string& error)
{
  if (ParseWave(value, options.wave.wave)) return true;
  return Fail(error, Quoted(value) + " is not one of constant, steps, ramp, sine, sequence");
}

bool SetVolts(const std::string& value, BoardOptions& options, std::string& error)
{
  if (ParseNumber(value, options.wave.volts)) return true;
  return Fail(error, Quoted(value) + " is not a number");
}

bool SetAmplitude(const std::string& value, BoardOptions& options, std::string& error)
{
  // Parsed into a local, so a refused negative number does not replace the amplitude already set.
  double volts = 0;
  if (!ParseNumber(value, volts) || volts < 0)
    return Fail(error, Quoted(value) + " is not a number of volts of 0 or more");
  options.wave.amplitude = volts;
  return true;
}

bool SetPeriod(const std::string& value, BoardOptions& options, std::string& error)
{
  double seconds = 0;
  if (!ParseNumber(value, seconds) || seconds <= 0)
    return Fail(error, Quoted(value) + " is not a number of seconds above 0");
  options.wave.period = seconds;
  return true;
}

bool SetRate(const std::string& value, BoardOptions& options, std::string& error)
{
  return ParseRate(value, options.rate, error);
}

bool SetBadEvery(const std::string& value, BoardOptions& options, std::string& error)
{
  // 0 means no bad frames in BoardOptions and is the default, so it cannot be asked for here.
  if (!ParseCount(value, options.bad_every) || options.bad_every < 1)
    return Fail(error, Quoted(value) + " is not a frame count of 1 or more");
  return true;
}

bool SetRaw(const std::string& value, BoardOptions& options, std::string& error)
{
  const auto bytes = ParseHex(value);
  // ParseHex returns an empty list for a blank value, so emptiness needs its own check.
  if (!bytes || bytes->empty())
    return Fail(error, Quoted(value) + " is not a list of hex bytes such as \"1B 10 02\"");
  options.raw = *bytes;
  return true;
}

bool ParseSeconds(const std::string& value, std::optional<double>& seconds, std::string& error)
{
  double number = 0;
  if (!ParseNumber(value, number) || number < 0)
    return Fail(error, Quoted(value) + " is not a number of seconds of 0 or more");
  // Stored only once checked. An explicit 0 is therefore a set value, distinct from an option that
  // was not given.
  seconds = number;
  return true;
}

bool SetUnplugAfter(const std::string& value, BoardOptions& options, std::string& error)
{
  return ParseSeconds(value, options.unplug_after, error);
}

bool SetDuration(const std::string& value, BoardOptions& options, std::string& error)
{
  return ParseSeconds(value, options.duration, error);
}

bool SetLink(const std::string& value, BoardOptions& options, std::string& error)
{
  if (value.empty()) return Fail(error, "needs a path");
  options.link_path = value;
  return true;
}

bool SetLog(const std::string& value, BoardOptions& options, std::string& error)
{
  if (value.empty()) return Fail(error, "needs a file name");
  options.log_path = value;
  return true;
}

// The table is built on the first call and shared after that, so the iterators from find and end
// in ParseOptions belong to the same map.
const std::map<std::string, ValueHandler>& ValueOptions()
{
  static const std::map<std::string, ValueHandler> kOptions = {
      {"--wineprefix", SetWineprefix}, {"--com", SetCom},
      {"--wave", SetWave},             {"--volts", SetVolts},
      {"--amplitude", SetAmplitude},   {"--period", SetPeriod},
      {"--rate", SetRate},             {"--bad-every", SetBadEvery},
      {"--raw", SetRaw},               {"--unplug-after", SetUnplugAfter},
      {"--duration", SetDuration},     {"--log", SetLog},
      {"--link", SetLink},
  };
  return kOptions;
}

bool IsFlag(const std::string& name, BoardOptions& options)
{
  // The assignment yields true, so one statement both sets the flag and reports that the name was
  // recognised.
  if (name == "--print-path") return options.print_path = true;
  if (name == "--control") return options.control = true;
  if (name == "--help") return options.help = true;
  return false;
}

// Exactly one way to present the port must be chosen. "--com 3" alone fails the second check
// because the prefix is missing; "--print-path --com 3" fails the first, as half a link already
// counts as linked. --link plays no part and goes with either choice.
bool CheckPortChoice(const BoardOptions& options, std::string& error)
{
  const bool linked = !options.wineprefix.empty() || options.com != 0;
  if (options.print_path && linked)
    return Fail(error, "--print-path: cannot be combined with --wineprefix and --com");
  if (!options.print_path && (options.wineprefix.empty() || options.com == 0))
    return Fail(error, "give either --wineprefix DIR with --com N, or --print-path");
  return true;
}

}  // namespace

// The command line and the rate command share this check. 9600 baud at 10 bits per byte and 10
// bytes per frame gives 96, so 96 passes and 96.5 does not. The rate is written only on success.
bool ParseRate(const std::string& text, double& rate, std::string& error)
{
  double value = 0;
  if (!ParseNumber(text, value) || value < 0)
    return Fail(error, Quoted(text) + " is not a number of frames per second of 0 or more");
  if (value > kMaxRate)
    return Fail(error, Quoted(text) + " is above 96, the most frames per second at 9600 baud");
  rate = value;
  return true;
}

bool ParseOptions(int argc, const char* const* argv, BoardOptions& options, std::string& error)
{
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (IsFlag(name, options)) continue;
    // A repeated option runs its handler again, so the later value replaces the earlier one.
    const auto option = ValueOptions().find(name);
    if (option == ValueOptions().end()) return Fail(error, Quoted(name) + ": unknown option");
    if (i + 1 >= argc) return Fail(error, name + ": needs a value");
    std::string problem;
    // The next argument is taken as the value whatever it looks like: "--log --help" names a log
    // file "--help". The increment makes the loop skip it.
    if (!option->second(argv[++i], options, problem)) return Fail(error, name + ": " + problem);
  }
  // Help needs no port, so that check is skipped. --help does not end the loop, though: an unknown
  // option after it is still an error.
  return options.help || CheckPortChoice(options, error);
}

// The defaults and the limit of 96 are plain text here, so a change to the rate in BoardOptions or
// to kMaxRate must be repeated by hand.
const char* Usage()
{
  return "usage: virtual_board [--wineprefix DIR --com N | --print-path] [--link PATH]\n"
         "                     [--wave constant|steps|ramp|sine|sequence] [--volts V]\n"
         "                     [--amplitude V] [--period SECONDS] [--rate FPS]\n"
         "                     [--bad-every N] [--raw HEX] [--unplug-after SECONDS]\n"
         "                     [--duration SECONDS] [--control] [--log FILE]\n"
         "Simulates the voltmeter board on a pseudo-terminal, linked as COM N of a Wine\n"
         "prefix (or only printed), and prints 'ready <slave path>' once it is usable.\n"
         "--link PATH: a symbolic link to the line as well, re-pointed on every plug.\n"
         "Defaults: --wave constant --volts 3.2 --amplitude 12 --period 20 --rate 4 (at most 96).\n"
         "With --control, reads commands from stdin, each answered 'ok' or 'error <text>':\n"
         "  raw <hex bytes> | frame <range> <sign> <magnitude> | unplug | plug | rate <fps> | quit\n"
         "SIGUSR1 unplugs the board, SIGUSR2 plugs it in again.\n";
}

}  // namespace board
