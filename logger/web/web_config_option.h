// --web-config FILE, beside --serve in a recording run and in view: TLS and logins
// for the page, from a file in the form Prometheus' exporters read.
#pragma once

#include <CLI/CLI.hpp>

#include "logger/web/web_command_line.h"

namespace tavrin_log {

// The file is read, and its certificate and key loaded, as the command line is
// parsed: any fault in it is a usage error before anything is recorded.
void AddWebConfigOptions(CLI::App& app, CLI::Option* serve, WebOptions& options);

}  // namespace tavrin_log
