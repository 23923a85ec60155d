// Feeds arbitrary bytes to the server's request path as a connection would: the
// request parser under the server's limits, the bound on a whole request, the
// check of its framing once its head is read, then the real answer (the Host
// check, the target and query, every endpoint) made into the response the
// server sends, request after request while the connection would stay open.
// It checks what goes out: a status the server gives, the common headers on
// every answer, no body for HEAD, and every JSON body valid JSON in UTF-8.
//
// Input: byte 0 gives the size of the pieces the bytes arrive in (1 + its
// value), so that requests are also cut at every place; the rest is what the
// client sends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "logger/core/utf8_text.h"
#include "logger/web/http_response.h"
#include "logger/web/page_assets.h"
#include "logger/web/request_framing.h"
#include "logger/web/request_limits.h"
#include "logger/web/web_api.h"

namespace tavrin_log {

// The page's files are not under test here: one small page stands in for them.
const unsigned char kFuzzPage[] = "<!DOCTYPE html><title>t</title>";
const PageAsset kPageAssets[] = {{"/", "text/html; charset=utf-8", kFuzzPage, sizeof kFuzzPage - 1}};
const std::size_t kPageAssetCount = 1;

namespace {

namespace beast = boost::beast;
namespace http = beast::http;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "the request path: %s\n", what);
  std::abort();
}

// Two boards, one whose port's name is not UTF-8, with a few records each.
const LiveStore& Store() {
  static const LiveStore* store = [] {
    auto* made = new LiveStore(StoreLimits{64, 64});
    for (const char* port : {"/dev/ttyUSB0", "/dev/serial/by-id/\xff\xfe-if00"}) {
      made->OnRecord(Record{1000, port, RecordKind::Start, 0, 0});
      for (int i = 0; i < 5; ++i) made->OnRecord(Record{1001 + i, port, RecordKind::Reading, 1000 * i - 2000, 2});
      made->OnRecord(Record{1010, port, RecordKind::ChecksumError, 0, 0});
    }
    return made;
  }();
  return *store;
}

WebSettings Settings() {
  WebSettings settings;
  settings.csv_path = "run.csv";
  settings.hosts = LoopbackHosts("127.0.0.1");
  return settings;
}

bool IsServersStatus(unsigned status) {
  for (const unsigned known : {200u, 400u, 403u, 404u, 405u, 413u, 431u}) {
    if (status == known) return true;
  }
  return false;
}

void CheckResponse(const StringResponse& response, bool head) {
  Require(IsServersStatus(response.result_int()), "a status the server does not give");
  Require(response["X-Content-Type-Options"] == "nosniff", "no nosniff");
  Require(!response["Content-Security-Policy"].empty(), "no Content-Security-Policy");
  Require(!head || response.body().empty(), "a body for HEAD");
  const std::string& body = response.body();
  Require(IsValidUtf8(body), "a body that is not UTF-8");
  if (response[http::field::content_type].starts_with("application/json") && !head) {
    Require(!nlohmann::json::parse(body, nullptr, false).is_discarded(), "a JSON body that is not JSON");
  }
  Require(!HeaderText(response).empty(), "no header text");
}

// One request as the connection reads it: false when the connection would close.
bool ServeOne(beast::flat_buffer& buffer, const std::uint8_t*& data, const std::uint8_t* end, std::size_t piece) {
  RequestParser parser;
  LimitParser(parser);
  std::uint64_t bytes = 0;
  beast::error_code error;
  while (!parser.is_done()) {
    error = {};
    const std::size_t used = parser.put(buffer.data(), error);
    buffer.consume(used);
    bytes += used;
    if (used == 0 && !error) error = http::error::need_more;
    if (error == http::error::need_more) {
      if (data == end) {
        if (buffer.size() == 0 && !parser.got_some()) return false;  // the client is done
        parser.put_eof(error);
      } else if (buffer.size() == buffer.max_size()) {
        error = http::error::buffer_overflow;
      } else {
        const std::size_t n = std::min<std::size_t>({piece, static_cast<std::size_t>(end - data),
                                                     buffer.max_size() - buffer.size()});
        buffer.commit(boost::asio::buffer_copy(buffer.prepare(n), boost::asio::buffer(data, n)));
        data += n;
        continue;
      }
    }
    if (CheckRequest(parser, error, bytes).status != 0) return false;
    if (error) return false;
    if (parser.is_header_done() && CheckFraming(parser.get()).status != 0) return false;
  }
  const auto& request = parser.get();
  const bool head = request.method() == http::verb::head;
  Reply reply = Answer(AskedOf(request), Store(), Settings());
  CheckResponse(MakeResponse(std::move(reply), request.version(), request.keep_alive(), head), head);
  return request.keep_alive();
}

}  // namespace
}  // namespace tavrin_log

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0];
  const std::uint8_t* at = data + 1;
  const std::uint8_t* end = data + size;
  boost::beast::flat_buffer buffer(tavrin_log::kRequestLimit);
  while (tavrin_log::ServeOne(buffer, at, end, piece)) {
  }
  return 0;
}
