#include "logger/web/web_command_line.h"

#include <filesystem>
#include <system_error>

#include "logger/web/serve_address.h"
#include "logger/web/web_config_option.h"

namespace tavrin_log {
namespace {

const CLI::Validator kServeAddress(
    [](std::string& text) {
      ServeAddress address;
      std::string error;
      return ParseServeAddress(text, address, error) ? std::string() : error;
    },
    "[ADDR:]PORT");

CLI::Option* AddServe(CLI::App& app, std::string& serve, const std::string& help) {
  return app.add_option("--serve", serve, help)->option_text("[ADDR:]PORT")->check(kServeAddress);
}

// Options of the main command given with view (before the word view) would be
// dropped without a word: a usage error instead.
void RefuseRunOptions(const CLI::App& app, const CLI::Option* serve) {
  for (const CLI::Option* option : app.get_options()) {
    if (option == serve || option->count() == 0) continue;
    // A port is named by what was given: "PORT /dev/ttyUSB0".
    const std::string name = option->nonpositional()
                                 ? option->get_name()
                                 : option->get_name() + " " + option->results().front();
    throw CLI::ValidationError(name, "does not apply to view");
  }
}

// One file given twice, also by another name (dir/../F, a link), would show
// each of its rows twice. A name that cannot be looked at is left to the
// loading, which says why.
void RefuseAFileTwice(const std::vector<std::string>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      std::error_code error;
      if (files[i] == files[j]) throw CLI::ValidationError("FILE", files[i] + " is given twice");
      if (std::filesystem::equivalent(files[j], files[i], error))
        throw CLI::ValidationError("FILE", files[j] + " and " + files[i] + " are the same file");
    }
  }
}

}  // namespace

void AddWebOptions(CLI::App& app, WebOptions& options) {
  CLI::Option* serve =
      AddServe(app, options.serve,
               "serve the live page, JSON and metrics on PORT (address 127.0.0.1 unless given)");
  options.view = app.add_subcommand(
      "view", "serve the page of logged files, shown as one run in time order");
  options.view
      ->add_option("FILE", options.view_files,
                   "CSV files written by tavrin-log (the daily files of a run, the files of "
                   "boards recorded side by side)")
      ->required();
  AddServe(*options.view, options.serve,
           "serve the page on PORT (address 127.0.0.1 unless given; default: a free port)");
  options.view->callback([&app, &options, serve] {
    RefuseRunOptions(app, serve);
    RefuseAFileTwice(options.view_files);
  });
  AddWebConfigOptions(app, serve, options);
}

}  // namespace tavrin_log
