/*
 * Sends a file as an HTTP response whose length is fixed when it starts. Start opens the file,
 * takes its size and sends the header; WriteChunk then sends one buffer at a time, and its
 * completion handler starts the next until remaining_ is zero. The pending handler's shared_ptr
 * keeps the download alive, while the stream is held by reference and must outlive it.
 */
#include "logger/web/csv_download.h"

#include <algorithm>
#include <chrono>

#include "logger/web/http_response.h"

namespace tavrin_log {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// A client that takes no part of the file for this long is given up.
constexpr std::chrono::seconds kChunkTimeout{30};

// The file's own name, as the download's default name, without quotes.
std::string DownloadName(const std::string& path) {
  // Without a separator npos + 1 is 0, and the whole path is the name.
  const std::string name = path.substr(path.find_last_of("/\\") + 1);
  std::string clean;
  for (const char c : name) {
    // A quote would end the quoted filename early, and a line break would end the header line.
    if (c != '"' && static_cast<unsigned char>(c) >= 0x20) clean += c;
  }
  return clean.empty() ? "log.csv" : clean;
}

}  // namespace

bool CsvDownload::Start(Transport& stream, const std::string& path, Request request, Done done) {
  std::shared_ptr<CsvDownload> download(new CsvDownload(stream, std::move(done)));
  // Opened at its end, so that tellg gives the size.
  download->file_.open(path, std::ios::binary | std::ios::ate);
  if (!download->file_) return false;
  const std::streamoff size = download->file_.tellg();
  download->file_.seekg(0);
  if (size < 0 || !download->file_) return false;
  download->remaining_ = static_cast<std::uint64_t>(size);

  http::response<http::buffer_body>& response = download->response_;
  response.result(http::status::ok);
  response.version(request.version);
  SetCommonHeaders(response);
  response.set(http::field::content_type, "text/csv; charset=utf-8");
  response.set(http::field::content_disposition, "attachment; filename=\"" + DownloadName(path) + "\"");
  response.content_length(download->remaining_);
  response.keep_alive(request.keep_alive);
  response.body().data = nullptr;
  response.body().more = true;
  download->serializer_ = std::make_unique<http::response_serializer<http::buffer_body>>(response);
  stream.expires_after(kChunkTimeout);
  http::async_write_header(stream, *download->serializer_,
                           [download, head = request.head](beast::error_code error, std::size_t) {
                             if (error) return download->done_(false);
                             // A HEAD request gets the file's length in the header but no body.
                             if (head) return download->done_(download->response_.keep_alive());
                             download->WriteChunk();
                           });
  return true;
}

void CsvDownload::WriteChunk() {
  // A file of 150000 bytes goes out as 65536, 65536 and 18928; what is appended after Start is
  // left out, as the length is already announced.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, chunk_.size()));
  file_.read(chunk_.data(), static_cast<std::streamsize>(want));
  if (static_cast<std::size_t>(file_.gcount()) != want) return done_(false);  // the file was cut meanwhile
  remaining_ -= want;
  response_.body().data = chunk_.data();
  response_.body().size = want;
  response_.body().more = remaining_ > 0;
  // Set anew for each chunk, so it limits a stall and not the whole download.
  stream_.expires_after(kChunkTimeout);
  http::async_write(stream_, *serializer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    // Beast asks for the next buffer with need_buffer while more is set.
    if (error == http::error::need_buffer) return self->WriteChunk();
    if (error) return self->done_(false);
    self->done_(self->response_.keep_alive());
  });
}

}  // namespace tavrin_log
