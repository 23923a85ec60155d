// The user and password of an Authorization header of the Basic scheme (RFC
// 7617), the only part of a login that reads what a client sent.
#pragma once

#include <string>
#include <string_view>

namespace tavrin_log {

// "Basic base64(user:password)" as its two parts; false when it is not one.
// The user is what comes before the first colon.
bool SplitCredentials(std::string_view header, std::string& user, std::string& password);

}  // namespace tavrin_log
