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

void LoadConfig(WebOptions& options) {
  if (options.web_config.empty()) return;
  ServeAddress address;
  std::string error;
  // The address was checked as the option was read; view's default is a free loopback port.
  ParseServeAddress(options.serve.empty() ? std::string("0") : options.serve, address, error);
  if (!LoadWebSecurity(options.web_config, address, options.security, error))
    throw CLI::ValidationError("--web-config", error);
}

}  // namespace

void AddWebConfigOptions(CLI::App& app, CLI::Option* serve, WebOptions& options) {
  app.add_option("--web-config", options.web_config, kHelp)->option_text("FILE")->needs(serve);
  options.view->add_option("--web-config", options.web_config, kHelp)->option_text("FILE");
  app.parse_complete_callback([&options] { LoadConfig(options); });
}

}  // namespace tavrin_log
