#include "logger/web/web_run.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "logger/core/csv_format.h"
#include "logger/core/logger_run.h"

namespace tavrin_log {
namespace {

std::unique_ptr<WebServer> MakeServer(const std::string& serve, WebSettings settings) {
  WebServerOptions server_options;
  server_options.settings = std::move(settings);
  std::string error;
  if (!ParseServeAddress(serve, server_options.address, error)) {
    std::fprintf(stderr, "tavrin-log: %s\n", error.c_str());
    return nullptr;
  }
  return std::make_unique<WebServer>(server_options);
}

bool Listen(WebServer& server) {
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "tavrin-log: %s\n", error.c_str());
    return false;
  }
  std::fprintf(stderr, "tavrin-log: the page is at %s\n", server.Url().c_str());
  std::fflush(stderr);
  return true;
}

// Feeds the file's rows to the server; rows that are not the logger's are counted
// and told, not fatal, so a file cut short or edited by hand still shows.
bool LoadFile(const std::string& path, RecordSink& sink) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "tavrin-log: cannot read %s\n", path.c_str());
    return false;
  }
  std::string line;
  std::uint64_t rows = 0;
  std::uint64_t skipped = 0;
  bool first = true;
  while (std::getline(file, line)) {
    Record record;
    const bool header = first && line.rfind(kCsvHeader, 0) == 0;
    first = false;
    if (header) continue;
    if (ParseCsvRow(line, record)) {
      sink.OnRecord(record);
      ++rows;
    } else if (!line.empty()) {
      ++skipped;
    }
  }
  std::fprintf(stderr, "tavrin-log: %s: %llu rows", path.c_str(), static_cast<unsigned long long>(rows));
  if (skipped > 0) std::fprintf(stderr, ", %llu lines not understood and left out", static_cast<unsigned long long>(skipped));
  std::fprintf(stderr, "\n");
  return true;
}

}  // namespace

std::unique_ptr<WebServer> StartWebServer(const WebOptions& options, const std::string& csv_path) {
  WebSettings settings;
  settings.mode = ServeMode::Live;
  settings.csv_path = csv_path;
  auto server = MakeServer(options.serve, settings);
  if (!server || !Listen(*server)) return nullptr;
  return server;
}

int RunView(const WebOptions& options) {
  StopFlag& stop = CatchStopRequests();
  WebSettings settings;
  settings.mode = ServeMode::View;
  settings.csv_path = options.view_file;
  // On a free port unless told: viewing a file needs no fixed address.
  auto server = MakeServer(options.serve.empty() ? std::string("0") : options.serve, settings);
  if (!server || !LoadFile(options.view_file, *server) || !Listen(*server)) return kExitFailure;
  while (!stop.WaitFor(std::chrono::hours(1))) {
  }
  return 0;
}

}  // namespace tavrin_log
