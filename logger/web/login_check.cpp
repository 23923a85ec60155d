/*
 * Reads a request's login header and builds the answers for requests refused at the login step.
 */
#include "logger/web/login_check.h"

namespace tavrin_log {

namespace http = boost::beast::http;

std::string_view AuthorizationOf(const StringRequest& request) {
  const auto found = request.find(http::field::authorization);
  if (found == request.end()) return {};
  // A view into the request's own field, not a copy, so the request must outlive it.
  return std::string_view(found->value().data(), found->value().size());
}

StringResponse RefusedAccess(Access access, unsigned version, bool keep_alive, bool head) {
  if (access == Access::Busy) {
    StringResponse response = MakeResponse(
        ErrorReply(503, "too many logins are being checked; try again shortly"), version, keep_alive, head);
    // Only the 503 names a wait, one second; the 401 asks for credentials instead.
    response.set(http::field::retry_after, "1");
    return response;
  }
  // One answer for every refusal: no login, a wrong password, an unknown user.
  StringResponse response = MakeResponse(ErrorReply(401, "a login is needed"), version, keep_alive, head);
  response.set(http::field::www_authenticate, "Basic realm=\"tavrin-log\", charset=\"UTF-8\"");
  return response;
}

}  // namespace tavrin_log
