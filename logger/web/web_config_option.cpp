#include "logger/web/web_config_option.h"

#include <string>

#include "logger/web/serve_address.h"
#include "logger/web/web_security.h"

namespace tavrin_log {
namespace {

#ifdef _WIN32
constexpr const char* kHelp = "TLS and logins for the page: not in this Windows build (a usage error)";
#else
constexpr const char* kHelp =
    "TLS and logins for the page, from FILE in the form Prometheus' exporters read "
    "(tls_server_config, basic_auth_users)";
#endif

// Reads the file for the server on options.serve, which is set by then: options
// are processed in the order they were added, and --serve comes first.
CLI::Validator ConfigLoader(WebOptions& options) {
  return CLI::Validator(
      [&options](std::string& path) {
        ServeAddress address;
        std::string error;
        // The address was checked as it was read; view's default is a free loopback port.
        ParseServeAddress(options.serve.empty() ? std::string("0") : options.serve, address, error);
        return LoadWebSecurity(path, address, options.security, error) ? std::string() : error;
      },
      "FILE");
}

}  // namespace

void AddWebConfigOptions(CLI::App& app, CLI::Option* serve, WebOptions& options) {
  app.add_option("--web-config", options.web_config, kHelp)->option_text("FILE")->needs(serve)->check(
      ConfigLoader(options));
  options.view->add_option("--web-config", options.web_config, kHelp)->option_text("FILE")->check(
      ConfigLoader(options));
}

}  // namespace tavrin_log
