// Starting the page's server for a recording run, and the view subcommand.
#pragma once

#include <memory>
#include <string>

#include "logger/core/mqtt_link_status.h"
#include "logger/web/web_command_line.h"
#include "logger/web/web_server.h"

namespace tavrin_log {

// The server on options.serve, listening, its address told on stderr; null after
// a message on stderr when it cannot listen.
std::unique_ptr<WebServer> StartWebServer(const WebOptions& options, const std::string& csv_path,
                                          std::vector<PortLimits> limits,
                                          MqttLinkStatusSource mqtt_status);

// tavrin-log view FILE...: the files' records served as one run until a stop
// request. Returns the process's exit code.
int RunView(const WebOptions& options);

}  // namespace tavrin_log
