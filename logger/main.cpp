// tavrin-log: records the readings of voltmeter boards into a CSV file.
#include <memory>
#include <vector>

#include "logger/core/command_line.h"
#include "logger/core/logger_run.h"
#include "logger/web/web_run.h"

int main(int argc, char** argv) {
  CLI::App app{"", "tavrin-log"};
  tavrin_log::LoggerOptions options;
  tavrin_log::AddLoggerOptions(app, options);
  tavrin_log::WebOptions web;
  tavrin_log::AddWebOptions(app, web);
  if (const auto exit_code = tavrin_log::ParseCommandLine(app, argc, argv)) return *exit_code;
  if (web.view->parsed()) return tavrin_log::RunView(web);
  if (options.list) return tavrin_log::PrintPortList();

  // Every record goes to these, after the file and the status lines.
  std::vector<tavrin_log::RecordSink*> sinks;
  std::unique_ptr<tavrin_log::WebServer> server;
  if (!web.serve.empty()) {
    tavrin_log::CatchStopRequests();  // before the server's thread starts
    server = tavrin_log::StartWebServer(web, options.csv_path, options.alarms.limits);
    if (!server) return tavrin_log::kExitFailure;
    sinks.push_back(server.get());
  }
  return tavrin_log::RunLogger(options, sinks);
}
