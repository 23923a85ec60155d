// What --web-config makes of the server: TLS on its connections and logins before
// its answers, loaded and checked whole before anything is recorded.
#pragma once

#include <memory>
#include <string>

#include "logger/web/login_check.h"
#include "logger/web/serve_address.h"
#include "logger/web/transport.h"

namespace tavrin_log {

struct WebSecurity {
  std::shared_ptr<TransportMaker> tls;  // null: plain HTTP
  std::shared_ptr<LoginCheck> logins;   // null: no logins
};

// The file's TLS and logins for a server on address. False with a message naming
// the file and the key at fault; a key file every user may read is named in a
// warning on stderr.
bool LoadWebSecurity(const std::string& path, const ServeAddress& address, WebSecurity& security,
                     std::string& error);

}  // namespace tavrin_log
