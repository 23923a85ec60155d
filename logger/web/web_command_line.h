// The web options of tavrin-log: --serve [ADDR:]PORT for a recording run, and the
// view subcommand, which serves the page of logged files.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "logger/web/web_security.h"

namespace tavrin_log {

struct WebOptions {
  std::string serve;  // "[ADDR:]PORT" as given; empty: no page
  CLI::App* view = nullptr;
  std::vector<std::string> view_files;
  std::string web_config;  // --web-config FILE; empty: plain HTTP, no logins
  WebSecurity security;    // what that file sets, loaded while the command line is read
};

// Also makes every option of app but --serve a usage error with view: none of
// a recording run's applies to a file.
void AddWebOptions(CLI::App& app, WebOptions& options);

}  // namespace tavrin_log
