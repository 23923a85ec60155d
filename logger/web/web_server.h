// The logger's web server: the page, the JSON endpoints, /metrics, /log.csv and the
// event stream, on Boost.Beast with one thread of its own. As a record sink it only
// copies each record into its store and wakes its thread, so the recorder's writer
// thread, which hands it the records, never waits for a client.
#pragma once

#include <memory>
#include <string>

#include "logger/core/record.h"
#include "logger/web/live_store.h"
#include "logger/web/serve_address.h"
#include "logger/web/web_api.h"
#include "logger/web/web_security.h"

namespace tavrin_log {

struct WebServerOptions {
  ServeAddress address;
  WebSettings settings;
  StoreLimits limits;
  WebSecurity security;
};

class WebServer final : public RecordSink {
 public:
  explicit WebServer(WebServerOptions options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens and starts the server's thread; false with a message naming the address.
  bool Start(std::string& error);
  // "http://127.0.0.1:8080/" (https with TLS), with the port actually bound.
  std::string Url() const;
  // Closes every connection and ends the thread. Also done by the destructor.
  void Stop();

  void OnRecord(const Record& record) override;

  class Core;

 private:
  std::unique_ptr<Core> core_;
};

}  // namespace tavrin_log
