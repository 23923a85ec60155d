/*
 * Checks which records make CommandRunner start a command, how many commands run at once, and what
 * is said when one fails or runs too long. Most tests give the runner FakeProcess objects that act
 * on one shared Script: a fake notes its start there, and its Wait blocks until the test calls
 * Release or the timeout passes. Starts and timeouts come from the runner's side, so the tests
 * wait on the script's condition variable instead of sleeping. The last test runs a real shell
 * command, to cover a process that outlives the command that started it.
 */
#include "logger/core/command_runner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

namespace tavrin_log {
namespace {

using namespace std::chrono_literals;

// What the fake commands did, shared by all of them; each ends when told, or fails.
struct Script {
  // The fakes and the message callback take this lock before they touch the fields below, since
  // calls can come from more than one thread.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> started;  // "PORT EVENT VOLTS RANGE TIME"
  // Up by one in Start, down by one in a Wait that succeeds or in Kill; a Wait that times out
  // leaves it alone, because the command still runs.
  int running = 0;
  int most_running_at_once = 0;
  int killed = 0;
  bool release = false;  // every command may end
  std::string failure;   // how every command ends
  std::vector<std::string> complaints;
};

class FakeProcess : public ChildProcess {
 public:
  explicit FakeProcess(Script& script) : script_(script) {}

  bool Start(const std::string& command, const EnvironmentVariables& variables,
             std::string&) override {
    EXPECT_EQ(command, "the command");
    std::map<std::string, std::string> env(variables.begin(), variables.end());
    const std::lock_guard<std::mutex> lock(script_.mutex);
    // A variable that was not passed reads as an empty string here, so an event without volts and
    // range shows three spaces in a row before its time.
    script_.started.push_back(env["TAVRIN_PORT"] + " " + env["TAVRIN_EVENT"] + " " +
                              env["TAVRIN_VOLTS"] + " " + env["TAVRIN_RANGE"] + " " +
                              env["TAVRIN_TIME"]);
    // The new count is taken in the same locked step as the start, so an overlap of two commands
    // cannot be missed.
    script_.most_running_at_once = std::max(script_.most_running_at_once, ++script_.running);
    script_.changed.notify_all();
    return true;
  }

  bool Wait(std::chrono::milliseconds timeout, std::string& failure) override {
    std::unique_lock<std::mutex> lock(script_.mutex);
    // False means the timeout passed with the command still running. Once release is set, this
    // returns true at once, for later commands too.
    if (!script_.changed.wait_for(lock, timeout, [this] { return script_.release; })) return false;
    --script_.running;
    failure = script_.failure;
    return true;
  }

  // Nothing is left behind by a fake, so that path is tested with a real command at the end of the
  // file.
  bool Lingers() override { return false; }

  void Kill() override {
    const std::lock_guard<std::mutex> lock(script_.mutex);
    --script_.running;
    ++script_.killed;
    script_.changed.notify_all();
  }

 private:
  Script& script_;
};

class CommandRunnerTest : public testing::Test {
 protected:
  // The default timeout is far longer than these tests take, so a test that wants a command to
  // time out passes its own.
  std::unique_ptr<CommandRunner> Runner(std::chrono::milliseconds timeout = 10s) {
    return std::make_unique<CommandRunner>(
        "the command", [this] { return std::make_unique<FakeProcess>(script_); },
        [this](const std::string& message) {
          const std::lock_guard<std::mutex> lock(script_.mutex);
          script_.complaints.push_back(message);
          script_.changed.notify_all();
        },
        timeout);
  }

  void Release() {
    const std::lock_guard<std::mutex> lock(script_.mutex);
    script_.release = true;
    script_.changed.notify_all();
  }

  void AwaitStarted(std::size_t count) {
    std::unique_lock<std::mutex> lock(script_.mutex);
    // Asks for at least count, since more commands may have started by the time this thread wakes.
    ASSERT_TRUE(script_.changed.wait_for(lock, 5s, [&] { return script_.started.size() >= count; }));
  }

  static Record Event(const char* port, RecordKind kind, std::int32_t millivolts = 0,
                      std::int64_t time_ms = 0) {
    // Range code 20 is the one shown as 0-40V in the expected strings.
    return Record{time_ms, port, kind, millivolts, 20};
  }

  Script script_;
};

TEST_F(CommandRunnerTest, RunsForAlarmsAndPortEventsWithTheirVariables) {
  auto runner = Runner();
  // Released before the first record, so each command ends as soon as it is waited for.
  Release();
  // The reading, the checksum error and the stop must start nothing: eight records go in and five
  // commands are expected.
  runner->OnRecord(Event("A", RecordKind::Reading, 10000));
  runner->OnRecord(Event("A", RecordKind::ChecksumError));
  runner->OnRecord(Event("A", RecordKind::AlarmLow, -10400, 1797836000123));
  runner->OnRecord(Event("A", RecordKind::AlarmClear, 10550));
  runner->OnRecord(Event("A", RecordKind::AlarmHigh, 40000));
  runner->OnRecord(Event("A", RecordKind::PortLost));
  runner->OnRecord(Event("A", RecordKind::PortBack));
  runner->OnRecord(Event("A", RecordKind::Stop));
  runner->Finish();
  EXPECT_EQ(script_.started, (std::vector<std::string>{
                                 "A alarm-low -10.400 0-40V 2026-12-21T06:53:20.123Z",
                                 "A alarm-clear 10.550 0-40V 1970-01-01T00:00:00.000Z",
                                 "A alarm-high 40.000 0-40V 1970-01-01T00:00:00.000Z",
                                 "A port-lost   1970-01-01T00:00:00.000Z",
                                 "A port-back   1970-01-01T00:00:00.000Z",
                             }));
  EXPECT_TRUE(script_.complaints.empty());
}

TEST_F(CommandRunnerTest, OneAtATimePerBoardInOrderAndAFullQueueIsSaid) {
  auto runner = Runner();
  runner->OnRecord(Event("A", RecordKind::AlarmLow, 1));
  runner->OnRecord(Event("B", RecordKind::AlarmLow, 1));
  AwaitStarted(2);  // both boards' commands run at once; A's next events wait
  // With room for 32 events, i runs from 2 to 36. Events 2 to 33 fill A's queue, and 34, 35 and 36
  // find it full, which gives the three complaints below. Event 1 has already left the queue,
  // because its command was seen to start.
  for (std::int32_t i = 2; i < 2 + static_cast<std::int32_t>(kMaxQueuedEvents) + 3; ++i)
    runner->OnRecord(Event("A", i % 2 ? RecordKind::AlarmLow : RecordKind::AlarmClear, i));
  EXPECT_EQ(script_.started.size(), 2u);
  // Checked without waiting, so a full queue has to be reported before OnRecord returns.
  EXPECT_EQ(script_.complaints.size(), 3u);
  EXPECT_NE(script_.complaints.at(0).find("A: 32 events wait for --on-alarm already; its "),
            std::string::npos) << script_.complaints[0];
  Release();
  runner->Finish();
  EXPECT_EQ(script_.most_running_at_once, 2);
  ASSERT_EQ(script_.started.size(), 2 + kMaxQueuedEvents);
  std::vector<std::string> a_volts;
  for (const std::string& started : script_.started) {
    // The search from index 2 finds the space after the event name; the five characters behind it
    // are the volts, such as 0.001.
    if (started[0] == 'A') a_volts.push_back(started.substr(started.find(' ', 2) + 1, 5));
  }
  EXPECT_EQ(a_volts.front(), "0.001");
  EXPECT_EQ(a_volts.at(1), "0.002");
  // 33 mV is the last event that found room; the refused ones are the newest, not the oldest.
  EXPECT_EQ(a_volts.back(), "0.033");
}

TEST_F(CommandRunnerTest, AFailureIsSaid) {
  auto runner = Runner();
  // Set before any record is passed in, so no fake can be reading it yet.
  script_.failure = "exited with code 3";
  Release();
  runner->OnRecord(Event("A", RecordKind::PortLost, 0, 1797836000123));
  runner->Finish();
  EXPECT_EQ(script_.complaints,
            (std::vector<std::string>{
                "A: --on-alarm for port-lost at 2026-12-21T06:53:20.123Z exited with code 3"}));
}

TEST_F(CommandRunnerTest, ACommandPastItsTimeIsEndedAndSaid) {
  // Release is not called in this test, so Wait must time out and the runner must call Kill.
  auto runner = Runner(100ms);
  runner->OnRecord(Event("A", RecordKind::AlarmLow, 1, 1797836000123));
  AwaitStarted(1);
  {
    // The complaint comes after the kill, from the runner's thread: wait for it
    // under the lock that guards both.
    std::unique_lock<std::mutex> lock(script_.mutex);
    ASSERT_TRUE(script_.changed.wait_for(lock, 5s, [&] { return !script_.complaints.empty(); }));
    EXPECT_EQ(script_.killed, 1);
    EXPECT_EQ(script_.complaints,
              (std::vector<std::string>{"A: --on-alarm for alarm-low at 2026-12-21T06:53:20.123Z "
                                        "still ran after 0.1 s and was ended"}));
  }
  runner->Finish();
}

TEST_F(CommandRunnerTest, AtTheEndTheCommandsLeftEndWithinTheTime) {
  auto runner = Runner(100ms);
  runner->OnRecord(Event("A", RecordKind::AlarmLow, 1, 1797836000123));
  runner->OnRecord(Event("A", RecordKind::AlarmClear, 2));
  runner->OnRecord(Event("A", RecordKind::AlarmHigh, 3));
  AwaitStarted(1);
  const auto started = std::chrono::steady_clock::now();
  runner->Finish();  // no command ever ends by itself
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  // Only the start of the last complaint is compared, not how it goes on.
  ASSERT_FALSE(script_.complaints.empty());
  EXPECT_NE(script_.complaints.back().find("A: the run ended; "), std::string::npos)
      << script_.complaints.back();
}

// A real command that leaves a process behind in its group (`sleep 61 &`):
// the run's end waits for it as long as for any command, then ends it, so that
// no one reading the logger's stderr waits for it.
TEST(CommandRunnerOfRealCommands, WhatACommandLeftBehindEndsWithTheRun) {
  // The process id in the name keeps test runs at the same time from sharing the file.
  const std::string pid_file = testing::TempDir() + "tavrin-left-behind-" +
                               std::to_string(getpid());
  // Declared before the runner, and so destroyed after it: its callback uses both by reference.
  std::vector<std::string> complaints;
  std::mutex mutex;
  // The shell writes the id of the background sleep and exits, while the sleep goes on.
  CommandRunner runner("sleep 61 & echo $! > " + pid_file, MakeChildProcess,
                       [&](const std::string& message) {
                         const std::lock_guard<std::mutex> lock(mutex);
                         complaints.push_back(message);
                       },
                       300ms);
  runner.OnRecord(Record{1797836000123, "A", RecordKind::PortLost});
  pid_t left = 0;
  // Tries for about 5 s. While the file is missing or still empty, the read fails and left stays
  // 0.
  for (int i = 0; i < 500 && left == 0; ++i) {
    std::this_thread::sleep_for(10ms);
    std::ifstream(pid_file) >> left;
  }
  ASSERT_GT(left, 0);
  std::remove(pid_file.c_str());
  // Signal 0 delivers nothing; it just tells whether the process exists.
  ASSERT_EQ(kill(left, 0), 0);  // the command itself has ended by now, not what it started
  const auto started = std::chrono::steady_clock::now();
  runner.Finish();
  // The lower bound sits a little under the 300 ms limit as slack; the upper one shows that the 61
  // s sleep was not waited out.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  // Ended: gone, or a zombie until its new parent takes it.
  const auto ended = [left] {
    std::string state;
    // A process that is gone has no stat file, so state stays empty. For a zombie, the state
    // letter Z follows the name in parentheses.
    std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
    std::getline(stat, state);
    return state.empty() || state.find(") Z ") != std::string::npos;
  };
  for (int i = 0; i < 500 && !ended(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended());
  EXPECT_EQ(complaints, (std::vector<std::string>{
                            "A: --on-alarm for port-lost at 2026-12-21T06:53:20.123Z: what it "
                            "started still ran at the run's end and was ended"}));
}

}  // namespace
}  // namespace tavrin_log
