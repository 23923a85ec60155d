// The HTTP form of the server's answers: what of a request the answer reads, the
// headers every answer carries, and a reply as a response, without its body for HEAD.
#pragma once

#include <string>

#include <boost/beast/http.hpp>

#include "logger/web/web_api.h"

namespace tavrin_log {

using StringRequest = boost::beast::http::request<boost::beast::http::string_body>;
using StringResponse = boost::beast::http::response<boost::beast::http::string_body>;

// The request's method, target and the headers the answer reads; views into request.
WebRequest AskedOf(const StringRequest& request);

// No type guessing by the browser, and nothing loaded from anywhere but the
// logger itself (the page has no inline script or style, so it needs no more).
void SetCommonHeaders(boost::beast::http::fields& fields);

// A Body reply whole, or for HEAD its headers with the length the body would have.
// Other kinds give their headers only (HEAD of the CSV file or the event stream).
StringResponse MakeResponse(Reply reply, unsigned version, bool keep_alive, bool head);

// The response's status line and headers as sent (for the event stream, which
// writes its body itself).
std::string HeaderText(const StringResponse& response);

}  // namespace tavrin_log
