#include "logger/core/command_line.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "logger/core/dated_file_name.h"
#include "logger/core/record.h"
#include "logger/core/report.h"
#include "logger/core/serial_port.h"
#include "logger/core/utf8_text.h"

namespace tavrin_log {
namespace {

// The help text speaks of the ports and the ways to stop of the system it runs on.
#ifdef _WIN32
constexpr const char* kPortHelp = "a serial port: COM5, \\\\.\\COM12";
constexpr const char* kDurationHelp =
    "stop after this long (default: until Ctrl-C or the console is closed)";
#else
constexpr const char* kPortHelp = "a serial port: /dev/ttyUSB0, /dev/serial/by-id/..., a pty path";
constexpr const char* kDurationHelp = "stop after this long (default: until Ctrl-C or SIGTERM)";
#endif

}  // namespace

CLI::Validator SecondsFrom(double least, const char* least_text) {
  auto check = [least, least_text](std::string& text) {
    std::size_t used = 0;
    double seconds = 0;
    try {
      seconds = std::stod(text, &used);
    } catch (const std::exception&) {
      used = 0;  // also a number too small for a double (1e-320)
    }
    if (used == 0 || used != text.size() || !(seconds >= least) || seconds > 1e9)
      return "'" + text + "' is not a number of seconds from " + least_text + " to 1000000000";
    return std::string();
  };
  return CLI::Validator(check, "SECONDS");
}

namespace {

// A name that may hold the fields of a file per day or hour.
const CLI::Validator kCsvName(
    [](std::string& name) {
      if (name.empty()) return std::string("an empty name names no file");
      std::string error;
      return CheckDatedFileName(name, error) ? std::string() : error;
    },
    "FILE");

// Times are counted in whole milliseconds.
const CLI::Validator kSeconds = SecondsFrom(0.001, "0.001");

// One port given twice, also under another name (a link to it), would split
// its frames between two readers; two ports whose names the file writes alike
// (made valid UTF-8) would be one board there.
void RefuseAPortTwice(const std::vector<std::string>& ports) {
  for (std::size_t i = 0; i < ports.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (ports[i] == ports[j])
        throw CLI::ValidationError("PORT", ports[i] + " is given twice");
      if (PortIdentity(ports[i]) == PortIdentity(ports[j]))
        throw CLI::ValidationError("PORT", ports[j] + " and " + ports[i] + " are the same port");
      if (ValidUtf8(ports[i]) == ValidUtf8(ports[j]))
        throw CLI::ValidationError(
            "PORT", ports[j] + " and " + ports[i] + " would have the same name in the file");
    }
  }
}

// A row holds a port's name on one line, and messages and live lines print it:
// a line end or an escape sequence in it would tear the row or drive the
// terminal. And the page and view show at most kMaxBoards boards.
void RefuseUnrecordablePorts(const std::vector<std::string>& ports) {
  if (ports.size() > kMaxBoards)
    throw CLI::ValidationError("PORT", std::to_string(ports.size()) +
                                           " ports given; a run records " +
                                           std::to_string(kMaxBoards) + " at most");
  for (const std::string& port : ports) {
    if (HoldsControlCharacter(port))
      throw CLI::ValidationError("PORT", "'" + WithControlsShown(port) +
                                             "': a port's name may hold no control character");
  }
}

}  // namespace

void AddLoggerOptions(CLI::App& app, LoggerOptions& options) {
  app.description("Records the readings of voltmeter boards on serial ports into a CSV file.");
  app.add_option("PORT", options.ports, kPortHelp);
  app.add_option("--csv", options.csv_path,
                 "append to FILE (created with a header line if new); %Y, %m, %d, %H in its "
                 "name (UTC) start a new file whenever the name changes")
      ->option_text("FILE")
      ->check(kCsvName);
  app.add_option("--duration", options.duration_seconds, kDurationHelp)
      ->option_text("SECONDS")
      ->check(kSeconds);
  app.add_option("--every", options.every_seconds,
                 "one reading row per board per interval, the mean of its readings "
                 "(default: every reading)")
      ->option_text("SECONDS")
      ->check(kSeconds);
  app.add_option("--sync-interval", options.sync_interval_seconds,
                 "how often the file is flushed to the disk (default 1)")
      ->option_text("SEC")
      ->check(kSeconds);
  app.add_flag("--quiet", options.quiet, "no output on stdout");
  app.add_flag("--list", options.list, "the serial ports that exist, with description and USB ids");
  AddAlarmOptions(app, options.alarms);
  // A run needs a port; --list needs none. Checked after parsing, and only for
  // the app itself, so that a subcommand stands on its own.
  app.callback([&app, &options] {
    if (!app.get_subcommands().empty()) return;
    if (options.list && !options.ports.empty())
      throw CLI::ValidationError("--list", "takes no PORT");
    if (!options.list && options.ports.empty()) throw CLI::RequiredError("PORT");
    RefuseUnrecordablePorts(options.ports);
    RefuseAPortTwice(options.ports);
    ResolveAlarmLimits(options.ports, options.alarms);
    for (std::size_t i = 0; i < options.ports.size(); ++i)
      options.alarms.limits[i].port = options.ports[i] = PortName(options.ports[i]);
  });
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, const char* const* argv) {
  // "/?" asks for the help, as Windows programs take it.
  std::vector<const char*> args(argv, argv + argc);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (std::strcmp(args[i], "/?") == 0) args[i] = "--help";
  }
  try {
    app.parse(argc, args.data());
    return std::nullopt;
  } catch (const CLI::Success& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    // One line the user can read before it scrolls away; the help is one option off.
    Report(std::string(error.what()) + "\nRun with --help for more information.");
    return kExitUsage;
  }
}

}  // namespace tavrin_log
