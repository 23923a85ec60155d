// The MQTT core against a fake client: the broker's URL and the boards' names as
// tables, what is published on a connect, a reconnect and Home Assistant's
// restart, the states' tick, the queue's bound, and the link's back-off.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "logger/mqtt/mqtt_link.h"
#include "logger/mqtt/mqtt_names.h"
#include "logger/mqtt/mqtt_publisher.h"
#include "logger/mqtt/mqtt_url.h"

namespace tavrin_log {
namespace {

using namespace std::chrono_literals;

// Each row is checked on both paths through one column: a valid URL must give that address, an
// invalid one must give a message containing that text. Only a part of the message is fixed, so
// its wording can change around it.
TEST(MqttUrl, ParsesWhatIsValidAndNamesWhatIsNot) {
  struct Case {
    const char* text;
    bool valid;
    const char* address;  // Address() when valid, a part of the message otherwise
    const char* user;
  };
  const Case cases[] = {
      {"mqtt://broker", true, "mqtt://broker:1883", ""},
      {"mqtts://broker.lan", true, "mqtts://broker.lan:8883", ""},
      {"mqtt://bob@10.0.0.2:1884/", true, "mqtt://10.0.0.2:1884", "bob"},
      {"mqtts://[::1]:8884", true, "mqtts://[::1]:8884", ""},
      {"mqtt://[::1]", true, "mqtt://[::1]:1883", ""},
      {"tcp://broker", false, "is not mqtt://", ""},
      {"mqtt://", false, "the host is missing", ""},
      {"mqtt://:1883", false, "the host is missing", ""},
      {"mqtt://host:", false, "the port after ':' is missing", ""},
      {"mqtt://host:x1", false, "is not a port", ""},
      {"mqtt://host:123456", false, "is not a port", ""},
      {"mqtt://host/a", false, "is not a host name", ""},
      {"mqtt://ho st", false, "is not a host name", ""},
      {"mqtt://[::1", false, "lacks its ']'", ""},
      {"mqtt://[::1]x", false, "only :PORT may follow", ""},
      {"mqtt://bob:pw@host", false, "no password in the URL", ""},
      {"mqtt://@host", false, "the user before '@' is missing", ""},
  };
  for (const Case& c : cases) {
    // A new broker for each row, so that a user or port parsed from an earlier row cannot make a
    // later one pass.
    MqttBroker broker;
    std::string error;
    EXPECT_EQ(ParseMqttUrl(c.text, broker, error), c.valid) << c.text << ": " << error;
    if (c.valid) {
      EXPECT_EQ(broker.Address(), c.address) << c.text;
      EXPECT_EQ(broker.user, c.user) << c.text;
    } else {
      EXPECT_NE(error.find(c.address), std::string::npos) << c.text << ": " << error;
    }
  }
}

TEST(MqttNames, BoardNamesAndPrefixes) {
  // The name has to fit one topic level, so slashes, spaces, wildcards and the byte 0xFF each turn
  // into an underscore: "/tmp/a +#b\xff" gives "_tmp_a___b_". The leading "/dev/" is cut off, but
  // not when nothing would be left after it.
  const std::pair<const char*, const char*> names[] = {
      {"/dev/ttyUSB0", "ttyUSB0"},
      {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "serial_by-id_usb-FTDI_FT232R-if00-port0"},
      {"COM5", "COM5"},
      {"\\\\.\\COM12", "COM12"},
      {"/tmp/a +#b\xff", "_tmp_a___b_"},
      {"/dev/", "_dev_"},
  };
  for (const auto& [port, name] : names) EXPECT_EQ(BoardTopicName(port), name) << port;

  int first = -1;
  // "/dev/a" and "a" both become the topic name "a". The result is the index of the later one, 2,
  // and first receives the index of the earlier one, 0; without a clash the result is -1.
  EXPECT_EQ(BoardNamesAlike({"/dev/a", "/dev/b", "a"}, first), 2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(BoardNamesAlike({"/dev/a", "/dev/b"}, first), -1);

  std::string error;
  for (const char* bad : {"", "a/+", "#", "a\xff"}) EXPECT_FALSE(CheckTopicPrefix(bad, error)) << bad;
  // Built with an explicit length, because a plain C string would end at the zero byte and the
  // check would see only "a".
  EXPECT_FALSE(CheckTopicPrefix(std::string("a\0b", 3), error));
  EXPECT_TRUE(CheckTopicPrefix("home/lab/tavrin", error));
}

// Keeps what is published; connects when told, acknowledges only when told.
class FakeClient : public MqttClient {
 public:
  // Must be called before Run() has a connection result to report, since Run() uses the handler
  // without a null check.
  void SetHandler(MqttClientHandler* handler) override { handler_ = handler; }
  // Only notes the attempt. True means that it has begun; whether it is accepted is reported by
  // the next Run(), on the thread that calls Run().
  bool Connect(std::string&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    attempts.push_back(std::chrono::steady_clock::now());
    pending_connect_ = true;
    changed_.notify_all();
    return true;
  }
  void Disconnect() override {}
  bool Publish(const MqttMessage& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sent.push_back(message);
    // Grows with each message and is not lowered again; InFlight() decides whether the count is
    // visible.
    ++in_flight_;
    changed_.notify_all();
    return true;
  }
  void Subscribe(const std::string& topic) override { subscribed.push_back(topic); }
  // While acknowledging is set the whole backlog counts as confirmed, so switching the flag on
  // frees the window at one stroke.
  std::size_t InFlight() const override { return acknowledging ? 0 : in_flight_; }
  void Run(std::chrono::milliseconds max_wait) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (pending_connect_) {
      pending_connect_ = false;
      const bool accept = accepting;
      // The handler publishes from inside OnConnected(), and Publish() locks the same mutex. That
      // mutex is not recursive, so it must be released before the call.
      lock.unlock();
      if (accept)
        handler_->OnConnected();
      else
        handler_->OnConnectionEnded("refused", true);
      // Returns without waiting, so the caller can act on the connection's result at once.
      return;
    }
    // The flag keeps a Wake() that came before the wait: the predicate is then already true and
    // the call returns immediately. It is cleared afterwards, so one wake ends one wait.
    woken_.wait_for(lock, max_wait, [this] { return wake_; });
    wake_ = false;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = true;
    woken_.notify_all();
  }

  // Waits until a message on a topic ending in suffix has been sent count times.
  bool WaitSent(const std::string& suffix, std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts from the start of the test, not from this call. The time limit turns a message that
    // does not come into a false result instead of a hang.
    return changed_.wait_for(lock, 5s, [&] { return CountLocked(suffix) >= count; });
  }
  // Waits until the link has tried to connect count times.
  bool WaitAttempts(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return attempts.size() >= count; });
  }
  std::size_t Count(const std::string& suffix) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(suffix);
  }

  // The tests read these lists without the lock only where no link exists or after the link's
  // Finish().
  std::vector<MqttMessage> sent;
  std::vector<std::string> subscribed;
  std::vector<std::chrono::steady_clock::time_point> attempts;
  // Atomic because the test changes both flags while the link's thread may be reading them.
  std::atomic<bool> accepting{true};
  std::atomic<bool> acknowledging{true};

 private:
  // The caller must hold the mutex. The size check comes first because the subtraction is unsigned
  // and would wrap for a topic shorter than the suffix.
  std::size_t CountLocked(const std::string& suffix) const {
    std::size_t n = 0;
    for (const MqttMessage& m : sent) {
      if (m.topic.size() >= suffix.size() && m.topic.compare(m.topic.size() - suffix.size(), suffix.size(), suffix) == 0) ++n;
    }
    return n;
  }

  MqttClientHandler* handler_ = nullptr;
  std::mutex mutex_;
  // Run() waits on the first and the tests on the second, so a publish does not disturb the link's
  // wait.
  std::condition_variable woken_, changed_;
  bool wake_ = false;
  bool pending_connect_ = false;
  std::size_t in_flight_ = 0;
};

MqttIdentity TestIdentity() {
  MqttIdentity identity;
  // These short values show up in the topics expected below, such as "p/status" and "ha/status".
  identity.prefix = "p";
  identity.discovery = "ha";
  identity.host = "h";
  identity.version = "1.0.0.1";
  return identity;
}

Record At(RecordKind kind, const std::string& port, std::int32_t millivolts = 0) {
  Record record;
  record.kind = kind;
  record.port = port;
  record.millivolts = millivolts;
  record.range_code = 20;
  return record;
}

// Feeds records through a queue into a publisher, as the link does.
struct PublisherFixture {
  // Declared before the publisher, which is constructed with it; members are initialised in the
  // order of their declaration.
  FakeClient client;
  MqttQueue queue{{"/dev/a", "/dev/b"}, 3, false};
  MqttPublisher publisher{TestIdentity(), {"/dev/a", "/dev/b"}, client};
  MqttUpdate update;

  void Feed(std::initializer_list<Record> records, bool states_due) {
    for (const Record& record : records) queue.Push(record);
    // SIZE_MAX sets no limit on the events taken, so one call hands over whatever the queue holds.
    queue.Take(update, SIZE_MAX);
    publisher.Take(update);
    publisher.Publish(states_due);
  }
  std::map<std::string, std::string> Latest() const {
    std::map<std::string, std::string> latest;
    // A later message overwrites an earlier one on the same topic, leaving the last payload of
    // each. Looking up an absent topic with [] would add an empty text, so the tests check absence
    // with count().
    for (const MqttMessage& m : client.sent) latest[m.topic] = m.payload;
    return latest;
  }
};

TEST(MqttPublisher, ConnectReconnectAndHomeAssistantsRestart) {
  PublisherFixture f;
  // Fed before the connection on purpose: the publisher must remember the board's state and send
  // it once it is connected.
  f.Feed({At(RecordKind::Start, "/dev/a"), At(RecordKind::Reading, "/dev/a", 1500)}, true);
  EXPECT_TRUE(f.client.sent.empty());  // nothing while not connected

  f.publisher.OnConnected();
  EXPECT_EQ(f.client.sent.front().topic, "p/status");
  EXPECT_EQ(f.client.sent.front().payload, "online");
  EXPECT_EQ(f.client.subscribed, std::vector<std::string>{"ha/status"});
  EXPECT_EQ(f.client.Count("/config"), 10u);  // five entities for each board
  f.publisher.Publish(false);
  auto latest = f.Latest();
  EXPECT_EQ(latest["p/a/availability"], "online");
  EXPECT_EQ(latest["p/a/alarm"], "OFF");
  EXPECT_EQ(latest.count("p/a/state"), 0u);  // waits for its tick
  EXPECT_EQ(latest.count("p/b/availability"), 0u);  // no record of b yet
  f.publisher.Publish(true);
  EXPECT_NE(f.Latest()["p/a/state"].find("\"volts\":1.5"), std::string::npos);

  // Only what changed after that, the states once per tick.
  const std::size_t before = f.client.sent.size();
  // Two readings between ticks leave a single message: 1600 mV is replaced unsent, and the next
  // tick sends 1.7 V. The second tick finds nothing new and adds none.
  f.Feed({At(RecordKind::Reading, "/dev/a", 1600), At(RecordKind::Reading, "/dev/a", 1700)}, false);
  EXPECT_EQ(f.client.sent.size(), before);
  f.publisher.Publish(true);
  f.publisher.Publish(true);
  EXPECT_EQ(f.client.sent.size(), before + 1);
  EXPECT_NE(f.client.sent.back().payload.find("\"volts\":1.7"), std::string::npos);

  // Neither message may trigger anything: the first has the right topic but the wrong payload, the
  // second the reverse. Only "online" on "ha/status" sends the ten configs again, making twenty.
  f.publisher.OnMessage("ha/status", "offline");
  f.publisher.OnMessage("other/status", "online");
  EXPECT_EQ(f.client.Count("/config"), 10u);
  f.publisher.OnMessage("ha/status", "online");
  EXPECT_EQ(f.client.Count("/config"), 20u);

  // A reconnect sends all again: status, configs, availability, alarm and state.
  f.publisher.OnDisconnected();
  f.Feed({At(RecordKind::AlarmHigh, "/dev/a", 1800)}, true);
  EXPECT_EQ(f.client.Count("/alarm"), 1u);
  f.publisher.OnConnected();
  f.publisher.Publish(true);
  EXPECT_EQ(f.client.Count("/config"), 30u);
  EXPECT_EQ(f.client.Count("p/a/availability"), 2u);
  EXPECT_EQ(f.Latest()["p/a/alarm"], "ON");
  // Unlike the state, an event is sent once: the start went out on the first connection and is not
  // repeated on the second.
  EXPECT_EQ(f.client.Count("p/a/event"), 2u);  // the start, and the alarm that came while down
}

TEST(MqttQueue, ReadingsReplaceEachOtherAndEventsAreBounded) {
  MqttQueue queue({"/dev/a"}, 2, false);
  EXPECT_FALSE(queue.Push(At(RecordKind::Reading, "/dev/a", 1)));  // no wake for a reading
  EXPECT_FALSE(queue.Push(At(RecordKind::Start, "")));  // not a board of the run
  // Push() asks for a wake even when the event finds no room. Five events against a bound of 2
  // leave two queued and three counted as lost.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(queue.Push(At(RecordKind::PortLost, "/dev/a")));
  queue.Push(At(RecordKind::Reading, "/dev/a", 2));
  MqttUpdate update;
  // The limit applies to events only. The board's newest reading comes along with a count of 2
  // readings, though the first value was replaced, and the loss is reported in full.
  queue.Take(update, 1);
  ASSERT_EQ(update.boards.size(), 1u);
  EXPECT_EQ(update.boards[0].second.last_reading.millivolts, 2);
  EXPECT_EQ(update.boards[0].second.readings, 2u);
  EXPECT_EQ(update.events.size(), 1u);
  EXPECT_EQ(update.lost_events, 3u);
  // The first call cleared the board's changes and the loss count, so only the second queued event
  // remains.
  queue.Take(update, 10);
  EXPECT_TRUE(update.boards.empty());
  EXPECT_EQ(update.events.size(), 1u);
  EXPECT_EQ(update.lost_events, 0u);
}

struct LinkFixture {
  explicit LinkFixture(MqttLinkSettings settings) {
    auto fake = std::make_unique<FakeClient>();
    // The link takes ownership of the client, so the raw pointer is fetched before the move and is
    // valid only as long as the link lives.
    client = fake.get();
    link = std::make_unique<MqttLink>(std::move(fake), TestIdentity(), std::vector<std::string>{"/dev/a"},
                                      "mqtt://b:1883", settings, [this](const std::string& message) {
                                        // The link may speak from its own thread while the test
                                        // reads the list, hence the lock here and the copy made in
                                        // Said().
                                        std::lock_guard<std::mutex> lock(mutex);
                                        said.push_back(message);
                                      });
  }
  std::vector<std::string> Said() {
    std::lock_guard<std::mutex> lock(mutex);
    return said;
  }

  FakeClient* client;
  std::unique_ptr<MqttLink> link;
  std::mutex mutex;
  std::vector<std::string> said;
};

TEST(MqttLink, BacksOffAndSaysTheOutageOnce) {
  MqttLinkSettings settings;
  settings.first_retry = 40ms;
  settings.last_retry = 160ms;
  LinkFixture f(settings);
  // Set before Start(), so that the first attempt is already refused.
  f.client->accepting = false;
  f.link->Start();
  ASSERT_TRUE(f.client->WaitAttempts(6));
  // The sixth attempt may be refused or accepted, depending on when its Run() reads the flag.
  // Either way the five gaps between the first six attempts are complete.
  f.client->accepting = true;
  ASSERT_TRUE(f.client->WaitSent("p/status", 1));
  EXPECT_TRUE(f.link->Status().connected);
  f.link->Finish();
  std::vector<std::chrono::milliseconds> gaps;
  for (std::size_t i = 1; i < 6; ++i) {
    gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(f.client->attempts[i] -
                                                                          f.client->attempts[i - 1]));
  }
  // 40, 80, 160, 160, 160 ms: doubled up to the last retry's spacing (and well
  // short of the next step, also under an emulator).
  const std::chrono::milliseconds least[] = {40ms, 80ms, 160ms, 160ms, 160ms};
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    EXPECT_GE(gaps[i], least[i]) << i;
    // The upper bound tells one step from the next: a 40 ms gap must stay below 60 ms, and so
    // cannot pass for the 80 ms step.
    EXPECT_LT(gaps[i], least[i] * 3 / 2) << i;
  }
  const std::vector<std::string> said = f.Said();
  // Several refusals give one message, and the recovery gives the other.
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "the MQTT broker mqtt://b:1883 refused the connection: refused; recording goes on, retrying");
  EXPECT_EQ(said[1], "publishing to the MQTT broker mqtt://b:1883");
}

TEST(MqttLink, ABrokerThatTakesNothingCostsEventsNotMemory) {
  MqttLinkSettings settings;
  settings.max_in_flight = 6;  // the status and the configs fill it
  settings.max_queued_events = 4;
  settings.state_interval = 10ms;
  LinkFixture f(settings);
  f.client->acknowledging = false;
  f.link->Start();
  // One status and five configs make the six messages allowed in flight. From here on the link may
  // send nothing more, and events have to wait in the queue.
  ASSERT_TRUE(f.client->WaitSent("/config", 5));
  // These take no place among the queued events: of the ten lost ports that follow, four fit and
  // six are dropped, with nothing added for the hundred checksum errors.
  for (int i = 0; i < 100; ++i) f.link->OnRecord(At(RecordKind::ChecksumError, "/dev/a"));
  for (int i = 0; i < 10; ++i) f.link->OnRecord(At(RecordKind::PortLost, "/dev/a"));
  // The thread has taken what it could: the queue's loss is counted.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (f.link->Status().dropped < 6 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(f.client->Count("/event"), 0u);
  EXPECT_EQ(f.client->Count("/state"), 0u);
  EXPECT_EQ(f.link->Status().dropped, 6u);
  f.link->OnRecord(At(RecordKind::PortBack, "/dev/a"));  // lost too: the queue is still full
  f.client->acknowledging = true;
  // Ends the wait inside Run(), so that the link looks at the freed window now and not when its
  // wait runs out.
  f.client->Wake();
  ASSERT_TRUE(f.client->WaitSent("/event", 4));
  f.link->Finish();
  EXPECT_EQ(f.link->Status().dropped, 7u);
  const std::vector<std::string> said = f.Said();
  // Seven events were lost, yet the user is told of it in a single message.
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& s) { return s.find("dropped") != std::string::npos; }),
            1);
  // Finish() signs off after the queued events have gone out, so nothing may follow this payload.
  EXPECT_EQ(f.client->sent.back().payload, "offline");
}

}  // namespace
}  // namespace tavrin_log
