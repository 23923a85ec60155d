// Every JSON value the server sends is made into text here: a string that is not
// UTF-8 (a port's name on Linux is any bytes) has its ill-formed bytes replaced by
// U+FFFD, where the library would otherwise throw. The one text written by hand, a
// record of the event stream (web_json.cpp), puts together only numbers, fixed
// names and a port's name that was made here once.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tavrin_log {

inline std::string JsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tavrin_log
