/*
 * Turns the web config file into the server's TLS and login objects, stopping at the first fault.
 * The file is read first, then its logins are weighed against the serve address, and only then are
 * certificates loaded and the login check built. A part the file leaves out keeps its pointer as
 * the caller passed it.
 */
#include "logger/web/web_security.h"

#include <sys/stat.h>

#include <exception>

#include <boost/asio/ip/address.hpp>

#include "logger/core/report.h"
#include "logger/web/basic_logins.h"
#include "logger/web/loopback_address.h"
#include "logger/web/tls_certificates.h"
#include "logger/web/web_config.h"

namespace tavrin_log {
namespace {

// Only numeric addresses are parsed and no name is looked up, so a name other than localhost
// counts as not loopback, even if it resolves to 127.0.0.1.
bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  boost::system::error_code error;
  const boost::asio::ip::address address = boost::asio::ip::make_address(host, error);
  return !error && IsLoopback(address);
}

void WarnOfReadableKey(const std::string& config_path, const std::string& key_file) {
  struct stat status {};
  // Mode 0644 warns, 0640 does not; a failed stat is passed over, since this check never stops the
  // load.
  if (stat(key_file.c_str(), &status) == 0 && (status.st_mode & S_IROTH) != 0) {
    Report("warning: " + config_path + ": tls_server_config.key_file " + key_file +
           " may be read by every user");
  }
}

}  // namespace

bool LoadWebSecurity(const std::string& path, const ServeAddress& address, WebSecurity& security,
                     std::string& error) {
  WebConfig config;
  if (!ReadWebConfig(path, config, error)) return false;
  if (!config.users.empty() && !config.tls && !IsLoopbackHost(address.host)) {
    error = path + ": basic_auth_users: logins without tls_server_config are served on a loopback address "
                   "only, since a password must not cross a network in clear text";
    return false;
  }
  try {
    if (config.tls) {
      std::string reason;
      auto certificates = TlsCertificates::Load(*config.tls, reason);
      if (!certificates) {
        // The reason follows the dot directly, so it has to begin with the key's name.
        error = path + ": tls_server_config." + reason;
        return false;
      }
      WarnOfReadableKey(path, config.tls->key_file);
      security.tls = std::move(certificates);
    }
    if (!config.users.empty()) security.logins = std::make_shared<BasicLogins>(config.users);
  } catch (const std::exception& fault) {
    error = path + ": " + fault.what();
    return false;
  }
  return true;
}

}  // namespace tavrin_log
