// tavrin-log: records the readings of voltmeter boards into a CSV file.
#include <memory>
#include <vector>

#include "logger/core/command_line.h"
#include "logger/core/logger_run.h"
#include "logger/core/report.h"
#include "logger/mqtt/mqtt_options.h"
#include "logger/web/web_run.h"
#ifndef _WIN32
#include "logger/mqtt/mqtt_run.h"
#endif

int main(int argc, char** argv) {
  CLI::App app{"", tavrin_log::kProgramName};
  tavrin_log::LoggerOptions options;
  tavrin_log::AddLoggerOptions(app, options);
  tavrin_log::WebOptions web;
  tavrin_log::AddWebOptions(app, web);
  tavrin_log::MqttOptions mqtt;
  tavrin_log::AddMqttOptions(app, mqtt, options.ports);
  if (const auto exit_code = tavrin_log::ParseCommandLine(app, argc, argv)) return *exit_code;
  if (web.view->parsed()) return tavrin_log::RunView(web);
  if (options.list) return tavrin_log::PrintPortList();

  // Every record goes to these, after the file and the status lines.
  std::vector<tavrin_log::RecordSink*> sinks;
  tavrin_log::MqttLinkStatusSource mqtt_status;
#ifndef _WIN32  // tavrin-log.exe refuses --mqtt when parsing
  std::unique_ptr<tavrin_log::MqttLink> mqtt_link;
  if (!mqtt.url.empty()) {
    tavrin_log::CatchStopRequests();  // before the link's thread starts
    mqtt_link = tavrin_log::StartMqttLink(mqtt, options);
    if (!mqtt_link) return tavrin_log::kExitFailure;
    sinks.push_back(mqtt_link.get());
    mqtt_status = [link = mqtt_link.get()] { return link->Status(); };
  }
#endif
  std::unique_ptr<tavrin_log::WebServer> server;
  if (!web.serve.empty()) {
    tavrin_log::CatchStopRequests();  // before the server's thread starts
    server = tavrin_log::StartWebServer(web, options.csv_path, options.alarms.limits, mqtt_status);
    if (!server) return tavrin_log::kExitFailure;
    sinks.push_back(server.get());
  }
  return tavrin_log::RunLogger(options, sinks);
}
