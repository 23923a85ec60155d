// The Windows build has no TLS and no logins: Debian has neither OpenSSL nor
// yaml-cpp for mingw, and the logger does not build them from source.
#include "logger/web/web_security.h"

namespace tavrin_log {

bool LoadWebSecurity(const std::string& path, const ServeAddress&, WebSecurity&, std::string& error) {
  error = path + ": TLS and logins are not in the Windows build of tavrin-log; serve on 127.0.0.1 (the "
                 "default) and reach the page through a proxy with TLS and a login, or run the Linux build";
  return false;
}

}  // namespace tavrin_log
