// What went wrong with the server's socket, in words on every platform: Windows
// (and Wine) give the common socket errors no text of their own ("Unknown error
// (10048)" for a port in use).
#pragma once

#include <string>

#include <boost/system/error_code.hpp>

namespace tavrin_log {

std::string SocketErrorText(const boost::system::error_code& code);

}  // namespace tavrin_log
