// The server's certificate and key for TLS, read again at a new connection when
// either file has changed since (as the exporters do), so that a renewed
// certificate needs no restart. A renewal that does not load leaves the last good
// pair in use, and says so once on stderr.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/ssl.hpp>

#include "logger/web/transport.h"
#include "logger/web/web_config.h"

namespace tavrin_log {

// The context for files: TLS 1.2 or 1.3 only, from files.min_version on, the
// server's cipher order, no compression, no renegotiation. Null with a message
// naming the file at fault and OpenSSL's reason.
std::shared_ptr<boost::asio::ssl::context> MakeTlsContext(const TlsFiles& files, std::string& error);

class TlsCertificates : public TransportMaker {
 public:
  // Null with a message when the files do not load now.
  static std::unique_ptr<TlsCertificates> Load(const TlsFiles& files, std::string& error);

  // Runs on the server's thread only.
  Transport Make(boost::asio::ip::tcp::socket socket) override;

 private:
  // What tells that a file was written since: its identity, size and times.
  struct Stamp {
    bool operator==(const Stamp& other) const;
    bool operator!=(const Stamp& other) const { return !(*this == other); }
    long long values[2][5] = {};
  };

  explicit TlsCertificates(TlsFiles files) : files_(std::move(files)) {}
  Stamp StampNow() const;
  void ReloadIfChanged();

  const TlsFiles files_;
  std::shared_ptr<boost::asio::ssl::context> context_;
  Stamp tried_;  // of the files as last read, whether they loaded or not
};

}  // namespace tavrin_log
