// The web options of tavrin-log: --serve [ADDR:]PORT for a recording run, and the
// view subcommand, which serves the page of a logged file.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace tavrin_log {

struct WebOptions {
  std::string serve;  // "[ADDR:]PORT" as given; empty: no page
  CLI::App* view = nullptr;
  std::string view_file;
};

void AddWebOptions(CLI::App& app, WebOptions& options);

}  // namespace tavrin_log
