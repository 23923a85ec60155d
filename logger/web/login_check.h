// The login step between reading a request and answering it: a server with
// logins answers only requests whose credentials check, and the check may take a
// while (bcrypt), so its verdict comes back through a callback.
#pragma once

#include <functional>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "logger/web/http_response.h"

namespace tavrin_log {

enum class Access { Allowed, Refused, Busy };

class LoginCheck {
 public:
  virtual ~LoginCheck() = default;
  // done(access) runs on back, the connection's executor, at once or when the
  // check is through. authorization is the request's header, empty when absent.
  virtual void Check(std::string_view authorization, boost::asio::any_io_executor back,
                     std::function<void(Access)> done) = 0;
  // Ends the checks before the connections' executor goes: no done runs after it.
  virtual void Stop() = 0;
};

// The request's Authorization header; empty when it has none.
std::string_view AuthorizationOf(const StringRequest& request);

// The answer to a request refused for access: 401 asking for a login, or 503
// while too many logins wait for their check.
StringResponse RefusedAccess(Access access, unsigned version, bool keep_alive, bool head);

}  // namespace tavrin_log
