// tavrin-log: records the readings of voltmeter boards into a CSV file.
#include <vector>

#include "logger/core/command_line.h"
#include "logger/core/logger_run.h"

int main(int argc, char** argv) {
  CLI::App app{"", "tavrin-log"};
  tavrin_log::LoggerOptions options;
  tavrin_log::AddLoggerOptions(app, options);
  if (const auto exit_code = tavrin_log::ParseCommandLine(app, argc, argv)) return *exit_code;
  if (options.list) return tavrin_log::PrintPortList();

  // Every record goes to these, after the file and the status lines.
  std::vector<tavrin_log::RecordSink*> sinks;
  return tavrin_log::RunLogger(options, sinks);
}
