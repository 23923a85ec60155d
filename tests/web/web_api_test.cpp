// The answers decided apart from the sockets: which Host is served, and text that
// is not UTF-8, from a request or from a port's name, in every answer.
#include "logger/web/web_api.h"

#include <gtest/gtest.h>

#include <string>

#include "logger/core/utf8_text.h"
#include "logger/web/prometheus_text.h"

namespace tavrin_log {
namespace {

// The default host is a loopback address, so a test that is not about hosts names only its target.
Reply Get(const LiveStore& store, const WebSettings& settings, std::string_view target,
          std::string_view host = "127.0.0.1") {
  return Answer(WebRequest{"GET", target, host, ""}, store, settings);
}

TEST(WebApiTest, OnALoopbackAddressOnlyLoopbackNamesAreServed) {
  const LiveStore store;
  WebSettings loopback;
  loopback.hosts = LoopbackHosts("127.0.0.2");
  // No host list is set here, so each Host below is expected to get 200, even the empty one.
  const WebSettings exposed;
  const struct {
    const char* host;
    unsigned loopback_status;
  } cases[] = {
      {"localhost", 200},        {"LocalHost:8080", 200},   {"127.0.0.1:1", 200},
      {"[::1]:80", 200},         {"[::1]", 200},            {"127.0.0.2:9", 200},
      {"", 403},                 {"evil.example", 403},     {"localhost.evil.example", 403},
      {"127.0.0.1.nip.io", 403}, {"localhost:80:80", 403},  {"localhost:http", 403},
      {"[::1]x", 403},           {"127.0.0.3", 403},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(store, loopback, "/api/status", c.host).status, c.loopback_status) << c.host;
    EXPECT_EQ(Get(store, exposed, "/api/status", c.host).status, 200u) << c.host;
  }
}

TEST(WebApiTest, TargetsThatAreNotUtf8AreRefusedAndRepeatedSlashesCountOnce) {
  const LiveStore store;
  const WebSettings settings;
  // Bad bytes must be caught in the path, in a query key and in a query value. In %c3%28 the first
  // byte opens a two-byte sequence that 0x28 cannot continue. %e2%82%ac is a well-formed euro
  // sign, so it passes the check and gets 404 for a port the empty store does not hold.
  const struct {
    const char* target;
    unsigned status;
  } cases[] = {
      {"/%ff", 400},
      {"/\xff", 400},
      {"/api/readings?port=%c3%28", 400},
      {"/api/readings?%ff=1", 400},
      {"/metrics?x=%ed%a0%80", 400},  // a surrogate
      {"/%c0%af", 400},               // an overlong slash
      {"/api/readings?port=%e2%82%ac", 404},
      {"//api/status", 200},
      {"///metrics", 200},
      {"/api//status", 200},
  };
  for (const auto& c : cases) {
    const Reply reply = Get(store, settings, c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    // Refusals are checked too: an error text that echoed the raw bytes of its target would fail
    // here.
    EXPECT_TRUE(IsValidUtf8(reply.body)) << c.target;
  }
}

TEST(WebApiTest, APortNameThatIsNotUtf8IsReplacedInEveryAnswer) {
  const std::string port = "/dev/serial/by-id/usb-\xff\xc3(-if00";
  LiveStore store;
  store.OnRecord(Record{1000, port, RecordKind::Start, 0, 0});
  store.OnRecord(Record{1001, port, RecordKind::Reading, 1234, 2});
  const WebSettings settings;
  // The expected name comes from ValidUtf8 itself, so the test holds the answers to that
  // function's result, whatever replacement it uses.
  const std::string replaced = ValidUtf8(port);

  const Reply status = Get(store, settings, "/api/status");
  EXPECT_EQ(status.status, 200u);
  EXPECT_NE(status.body.find(replaced), std::string::npos) << status.body;

  std::uint64_t last_seq = 0;
  const std::string metrics = PrometheusText(store.Boards(last_seq), {});
  EXPECT_NE(metrics.find("port=\"" + replaced + "\""), std::string::npos) << metrics;

  const std::string events = EventStreamText(store.Since(0, 10));
  EXPECT_NE(events.find(replaced), std::string::npos) << events;
  // Finding the replaced name does not rule out the raw one elsewhere in the text, so each whole
  // answer is checked.
  for (const std::string* text : {&status.body, &metrics, &events}) EXPECT_TRUE(IsValidUtf8(*text));
}

}  // namespace
}  // namespace tavrin_log
