// What a connection's bytes travel over: the TCP stream itself, or TLS on it. The
// HTTP layer reads and writes through it as through any Beast stream and knows
// nothing of which it is; time-outs and socket options go to the TCP stream below.
// The Windows build has no TLS (no OpenSSL for mingw), so only there the TLS half
// is left out.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#if TAVRIN_WEB_TLS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#endif

namespace tavrin_log {

class Transport {
 public:
  using executor_type = boost::beast::tcp_stream::executor_type;
  using Handshaken = std::function<void(boost::beast::error_code)>;

  explicit Transport(boost::asio::ip::tcp::socket socket)
      : tcp_(std::make_unique<boost::beast::tcp_stream>(std::move(socket))) {}
#if TAVRIN_WEB_TLS
  // The context is held for as long as the connection, so a certificate renewed
  // meanwhile does not pull it from under an open connection.
  Transport(boost::asio::ip::tcp::socket socket, std::shared_ptr<boost::asio::ssl::context> context)
      : context_(std::move(context)),
        tls_(std::make_unique<boost::beast::ssl_stream<boost::beast::tcp_stream>>(std::move(socket), *context_)) {}
#endif

  executor_type get_executor() { return tcp().get_executor(); }
  boost::beast::tcp_stream& tcp() {
#if TAVRIN_WEB_TLS
    if (tls_) return tls_->next_layer();
#endif
    return *tcp_;
  }
  boost::asio::ip::tcp::socket& socket() { return tcp().socket(); }
  void expires_after(std::chrono::steady_clock::duration after) { tcp().expires_after(after); }
  void expires_never() { tcp().expires_never(); }

  // The TLS handshake, within the time set by expires_after; at once without TLS.
  void Open(Handshaken done) {
#if TAVRIN_WEB_TLS
    if (tls_) return tls_->async_handshake(boost::asio::ssl::stream_base::server, std::move(done));
#endif
    boost::asio::post(get_executor(), [done = std::move(done)] { done({}); });
  }

  // Without a TLS close_notify: the connections that end here are given up, and
  // a client sees the end of the TCP stream either way.
  void Close() {
    if (!Held()) return;  // handed over to another connection object
    boost::beast::error_code ignored;
    socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    tcp().close();
  }

  template <typename Buffers, typename Handler>
  void async_read_some(const Buffers& buffers, Handler&& handler) {
#if TAVRIN_WEB_TLS
    if (tls_) return tls_->async_read_some(buffers, std::forward<Handler>(handler));
#endif
    tcp_->async_read_some(buffers, std::forward<Handler>(handler));
  }

  template <typename Buffers, typename Handler>
  void async_write_some(const Buffers& buffers, Handler&& handler) {
#if TAVRIN_WEB_TLS
    if (tls_) return tls_->async_write_some(buffers, std::forward<Handler>(handler));
#endif
    tcp_->async_write_some(buffers, std::forward<Handler>(handler));
  }

 private:
  bool Held() const {
#if TAVRIN_WEB_TLS
    if (tls_) return true;
#endif
    return tcp_ != nullptr;
  }

  std::unique_ptr<boost::beast::tcp_stream> tcp_;
#if TAVRIN_WEB_TLS
  std::shared_ptr<boost::asio::ssl::context> context_;
  std::unique_ptr<boost::beast::ssl_stream<boost::beast::tcp_stream>> tls_;
#endif
};

// Makes the transport of each new connection; absent when the server speaks plain HTTP.
class TransportMaker {
 public:
  virtual ~TransportMaker() = default;
  virtual Transport Make(boost::asio::ip::tcp::socket socket) = 0;
};

}  // namespace tavrin_log
