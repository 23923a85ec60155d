#include "logger/web/web_run.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "logger/core/logger_run.h"
#include "logger/core/report.h"
#include "logger/core/utf8_text.h"
#include "logger/web/view_loader.h"

namespace tavrin_log {
namespace {

std::unique_ptr<WebServer> MakeServer(const std::string& serve, WebSettings settings, WebSecurity security) {
  WebServerOptions server_options;
  server_options.settings = std::move(settings);
  server_options.security = std::move(security);
  std::string error;
  if (!ParseServeAddress(serve, server_options.address, error)) {
    Report(error);
    return nullptr;
  }
  return std::make_unique<WebServer>(server_options);
}

bool Listen(WebServer& server) {
  std::string error;
  if (!server.Start(error)) {
    Report(error);
    return false;
  }
  Report("the page is at " + server.Url());
  return true;
}

// A line on stderr every few seconds while a long load lasts, so that a large
// file does not look like a hang.
class ProgressLine {
 public:
  explicit ProgressLine(std::uint64_t total_bytes)
      : total_(total_bytes), next_(std::chrono::steady_clock::now() + kEvery) {}

  void operator()(std::uint64_t bytes_read) {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_ || total_ == 0) return;
    next_ = now + kEvery;
    Report("loading: " + std::to_string(std::min(bytes_read, total_) * 100 / total_) + "% of " +
           std::to_string(total_ >> 20) + " MiB");
  }

 private:
  static constexpr std::chrono::seconds kEvery{2};
  const std::uint64_t total_;
  std::chrono::steady_clock::time_point next_;
};

// Feeds the files' rows to the server, and tells what each one held: rows that
// are not the logger's are counted and told, not fatal, so a file cut short or
// edited by hand still shows.
bool LoadFiles(const std::vector<std::string>& paths, RecordSink& sink) {
  std::uint64_t total_bytes = 0;
  for (const std::string& path : paths) total_bytes += LogFileSize(path);
  std::vector<FileCounts> counts;
  std::string error;
  if (!LoadLogs(paths, OpenLogFile, ViewLimits(), sink, counts, error, ProgressLine(total_bytes))) {
    Report("cannot view " + error);
    return false;
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string told = paths[i] + ": " + std::to_string(counts[i].rows) + " rows";
    if (counts[i].skipped > 0)
      told += ", " + std::to_string(counts[i].skipped) + " lines not understood and left out";
    Report(told);
  }
  return true;
}

}  // namespace

std::unique_ptr<WebServer> StartWebServer(const WebOptions& options, const std::string& csv_path,
                                          std::vector<PortLimits> limits,
                                          MqttLinkStatusSource mqtt_status) {
  WebSettings settings;
  settings.mode = ServeMode::Live;
  settings.csv_path = csv_path;
  // The records name a port by its name made UTF-8, and the limits are found by it.
  for (PortLimits& port : limits) port.port = ValidUtf8(port.port);
  settings.limits = std::move(limits);
  settings.mqtt_status = std::move(mqtt_status);
  auto server = MakeServer(options.serve, settings, options.security);
  if (!server || !Listen(*server)) return nullptr;
  return server;
}

int RunView(const WebOptions& options) {
  StopFlag& stop = CatchStopRequests();
  WebSettings settings;
  settings.mode = ServeMode::View;
  // /log.csv sends one file as it is; the files of several are there already.
  if (options.view_files.size() == 1) settings.csv_path = options.view_files.front();
  // On a free port unless told: viewing a file needs no fixed address.
  auto server = MakeServer(options.serve.empty() ? std::string("0") : options.serve, settings, options.security);
  if (!server || !LoadFiles(options.view_files, *server) || !Listen(*server)) return kExitFailure;
  while (!stop.WaitFor(std::chrono::hours(1))) {
  }
  return 0;
}

}  // namespace tavrin_log
