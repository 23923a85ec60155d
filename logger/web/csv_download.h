// /log.csv: the file being written, sent as it stands when asked for (its length
// then), in chunks, so a long run's file costs no memory. Read through a stream of
// the C++ library, which shares the file with the writer on every platform (Beast's
// own file refuses a file open for writing on Windows).
#pragma once

#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "logger/web/transport.h"

namespace tavrin_log {

class CsvDownload : public std::enable_shared_from_this<CsvDownload> {
 public:
  // done(keep_alive) after the last byte, or done(false) on a failure.
  using Done = std::function<void(bool keep_alive)>;

  struct Request {
    unsigned version;
    bool keep_alive;
    bool head;  // the headers only
  };

  // False when the file cannot be read; nothing is sent then.
  static bool Start(Transport& stream, const std::string& path, Request request, Done done);

 private:
  CsvDownload(Transport& stream, Done done) : stream_(stream), done_(std::move(done)) {}
  void WriteChunk();

  Transport& stream_;
  Done done_;
  std::ifstream file_;
  std::uint64_t remaining_ = 0;
  boost::beast::http::response<boost::beast::http::buffer_body> response_;
  std::unique_ptr<boost::beast::http::response_serializer<boost::beast::http::buffer_body>> serializer_;
  std::array<char, 64 * 1024> chunk_;
};

}  // namespace tavrin_log
