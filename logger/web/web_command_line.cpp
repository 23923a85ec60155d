#include "logger/web/web_command_line.h"

#include "logger/web/serve_address.h"

namespace tavrin_log {
namespace {

const CLI::Validator kServeAddress(
    [](std::string& text) {
      ServeAddress address;
      std::string error;
      return ParseServeAddress(text, address, error) ? std::string() : error;
    },
    "[ADDR:]PORT");

}  // namespace

void AddWebOptions(CLI::App& app, WebOptions& options) {
  app.add_option("--serve", options.serve,
                 "serve the live page, JSON and metrics on PORT (address 127.0.0.1 unless given)")
      ->option_text("[ADDR:]PORT")
      ->check(kServeAddress);
  options.view = app.add_subcommand("view", "serve the page of a logged file (with --serve, or on a free port)");
  options.view->add_option("FILE", options.view_file, "a CSV file written by tavrin-log")
      ->required()
      ->check(CLI::ExistingFile);
  // --serve after the file belongs to the main command's option.
  options.view->fallthrough();
}

}  // namespace tavrin_log
