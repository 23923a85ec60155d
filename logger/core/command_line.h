// The logger's command line, on CLI11: the options of a recording run, and the
// parsing with the logger's exit codes. Further options (of other sinks) are
// added to the same app before parsing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "logger/core/alarm_options.h"
#include "logger/core/report.h"

namespace tavrin_log {

struct LoggerOptions {
  std::vector<std::string> ports;  // as given; also the name of each board in the file
  std::string csv_path;            // empty: no file
  std::optional<double> duration_seconds;
  std::optional<double> every_seconds;  // one mean reading row per board per interval
  double sync_interval_seconds = 1.0;
  bool quiet = false;
  bool list = false;
  AlarmOptions alarms;
};

// A number of seconds from least to 1e9, both named in the message. (CLI11's
// own range check would print the limits of a double.)
CLI::Validator SecondsFrom(double least, const char* least_text);

// The app with the logger's options bound to options.
void AddLoggerOptions(CLI::App& app, LoggerOptions& options);

// Parses argv. nullopt: go on and run. Otherwise the process's exit code: 0
// after --help, kExitUsage after a usage error (its message and a pointer to
// --help are on stderr by then).
std::optional<int> ParseCommandLine(CLI::App& app, int argc, const char* const* argv);

}  // namespace tavrin_log
