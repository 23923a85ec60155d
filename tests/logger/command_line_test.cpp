#include "logger/core/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "logger/core/record.h"

namespace tavrin_log {
namespace {

struct Parsed {
  std::optional<int> exit_code;
  LoggerOptions options;
  std::string error;  // what went to stderr
};

Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tavrin-log");
  CLI::App app{"", "tavrin-log"};
  Parsed parsed;
  AddLoggerOptions(app, parsed.options);
  testing::internal::CaptureStderr();
  parsed.exit_code = ParseCommandLine(app, static_cast<int>(args.size()), args.data());
  parsed.error = testing::internal::GetCapturedStderr();
  return parsed;
}

TEST(CommandLine, ARunsOptions) {
  const Parsed parsed = Parse({"--csv", "run.csv", "--duration", "2.5", "--sync-interval", "0.2",
                               "--every", "0.001", "--quiet", "/dev/ttyUSB0", "/dev/pts/4"});
  ASSERT_FALSE(parsed.exit_code);
  EXPECT_EQ(parsed.options.ports, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/pts/4"}));
  EXPECT_EQ(parsed.options.csv_path, "run.csv");
  EXPECT_EQ(parsed.options.duration_seconds, 2.5);
  EXPECT_EQ(parsed.options.sync_interval_seconds, 0.2);
  EXPECT_EQ(parsed.options.every_seconds, 0.001);
  EXPECT_TRUE(parsed.options.quiet);
}

TEST(CommandLine, DefaultsAndList) {
  const Parsed run = Parse({"/dev/ttyUSB0"});
  ASSERT_FALSE(run.exit_code);
  // An empty optional tells "not given" apart from a number; the sync interval has a default
  // instead.
  EXPECT_FALSE(run.options.duration_seconds);
  EXPECT_FALSE(run.options.every_seconds);
  EXPECT_EQ(run.options.sync_interval_seconds, 1.0);
  EXPECT_TRUE(run.options.csv_path.empty());
  const Parsed list = Parse({"--list"});
  ASSERT_FALSE(list.exit_code);
  EXPECT_TRUE(list.options.list);
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
  // Apart from the lines about ports or a missing value, each holds a usable port and one mistake,
  // so that nothing else can cause the refusal. 0.0009 lies just under the 0.001 that ARunsOptions
  // has accepted for --every.
  for (const auto& args : std::vector<std::vector<const char*>>{
           {},
           {"--csv", "run.csv"},
           {"--bogus", "/dev/ttyUSB0"},
           {"--duration", "abc", "/dev/ttyUSB0"},
           {"--duration", "0", "/dev/ttyUSB0"},
           {"--duration", "-1", "/dev/ttyUSB0"},
           {"--sync-interval", "1s", "/dev/ttyUSB0"},
           {"--every", "0.0009", "/dev/ttyUSB0"},
           {"--every", "nan", "/dev/ttyUSB0"},
           {"--csv", "run-%M.csv", "/dev/ttyUSB0"},
           {"--csv", "logs/%Y/run.csv", "/dev/ttyUSB0"},
           {"--list", "/dev/ttyUSB0"},
           {"/dev/ttyUSB0", "--csv"},
           {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB0"},  // a port twice
           {"/dev/null", "/dev/../dev/null"},  // one port by two names
           {"/tmp/\xff", "/tmp/\xfe"},  // named alike in the file, U+FFFD both
       }) {
    // The first case has no arguments, so there is no args[0] to print for it.
    EXPECT_EQ(Parse(args).exit_code, std::optional<int>(kExitUsage))
        << (args.empty() ? "(none)" : args[0]);
  }
}

// The limits come out as one entry per port, in the order of the ports. A value with "PORT="
// counts for that port alone and wins whichever comes first: --low gives the general value first,
// --high the port's own.
TEST(CommandLine, AlarmLimitsPerPortWinOverThoseForAll) {
  const Parsed parsed =
      Parse({"--low", "10.5", "--low", "/dev/pts/4=11", "--high", "/dev/pts/4=12.25", "--high",
             "14", "--hysteresis", "0.1", "--hold", "2.5", "--on-alarm", "notify $TAVRIN_EVENT",
             "--stop-on-alarm", "/dev/ttyUSB0", "/dev/pts/4", "weird=name"});
  ASSERT_FALSE(parsed.exit_code);
  const AlarmOptions& alarms = parsed.options.alarms;
  ASSERT_EQ(alarms.limits.size(), 3u);
  EXPECT_EQ(parsed.options.ports[2], "weird=name");
  EXPECT_EQ(alarms.limits[0].port, "/dev/ttyUSB0");
  EXPECT_EQ(alarms.limits[0].limits.low_mv, 10500);
  EXPECT_EQ(alarms.limits[0].limits.high_mv, 14000);
  EXPECT_EQ(alarms.limits[1].limits.low_mv, 11000);
  EXPECT_EQ(alarms.limits[1].limits.high_mv, 12250);
  // Volts and seconds become whole thousandths: 0.1 V is 100 mV and 2.5 s is 2500 ms. Both options
  // have no port here, so every entry holds the same values.
  for (const PortLimits& port : alarms.limits) {
    EXPECT_EQ(port.limits.hysteresis_mv, 100);
    EXPECT_EQ(port.limits.hold_ms, 2500);
  }
  EXPECT_EQ(alarms.on_alarm, "notify $TAVRIN_EVENT");
  EXPECT_TRUE(alarms.stop_on_alarm);
  // A port whose name holds '=' is named up to the last one.
  EXPECT_EQ(Parse({"--high", "weird=name=3", "weird=name"}).options.alarms.limits[0].limits.high_mv, 3000);

  // A port without limits still gets its entry, with the default hysteresis of 50 mV.
  const Parsed none = Parse({"/dev/ttyUSB0"});
  EXPECT_FALSE(none.options.alarms.limits.at(0).limits.any());
  EXPECT_EQ(none.options.alarms.limits[0].limits.hysteresis_mv, 50);
}

TEST(CommandLine, AlarmUsageErrorsExitWithTwo) {
  // Low and high are compared per port once the general values are merged in: a low of 13 V for
  // /dev/ttyUSB0 meets the high of 12 V given for all. Equal limits are refused too.
  for (const auto& args : std::vector<std::vector<const char*>>{
           {"--low", "ten", "/dev/ttyUSB0"},
           {"--low", "10V", "/dev/ttyUSB0"},
           {"--low", "=10", "/dev/ttyUSB0"},
           {"--low", "/dev/ttyUSB1=10", "/dev/ttyUSB0"},  // not a port of the run
           {"--low", "nan", "/dev/ttyUSB0"},
           {"--high", "1e300", "/dev/ttyUSB0"},
           {"--low", "12", "--high", "12", "/dev/ttyUSB0"},
           {"--low", "/dev/ttyUSB0=13", "--high", "12", "/dev/ttyUSB0"},
           {"--hysteresis", "-0.1", "/dev/ttyUSB0"},
           {"--hold", "x", "/dev/ttyUSB0"},
       }) {
    EXPECT_EQ(Parse(args).exit_code, std::optional<int>(kExitUsage)) << args[0] << " " << args[1];
  }
}

// The message names what is wrong and the bound that holds, and shows no
// control character raw.
TEST(CommandLine, UsageErrorsNameTheRealBound) {
  std::vector<std::string> many_ports;
  for (std::size_t i = 0; i <= kMaxBoards; ++i)
    many_ports.push_back("/dev/pts/" + std::to_string(i));
  std::vector<const char*> too_many;
  for (const std::string& port : many_ports) too_many.push_back(port.c_str());
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--high", "3.0005", "/dev/ttyUSB0"}, "'3.0005' has more than three decimals: limits are "
                                             "in whole millivolts"},
      {{"--low", "/dev/ttyUSB0=1e-4", "/dev/ttyUSB0"}, "limits are in whole millivolts"},
      {{"--hysteresis", "0.0501", "/dev/ttyUSB0"}, "limits are in whole millivolts"},
      {{"--low", "1e9", "/dev/ttyUSB0"}, "'1e9' is beyond 1000000 V either way"},
      {{"--hysteresis", "1e9", "/dev/ttyUSB0"}, "'1e9' is not from 0 to 1000000 V"},
      {{"--hold", "1e9", "/dev/ttyUSB0"}, "'1e9' is not a number of seconds from 0 to 1000000"},
      {{"--duration", "1e-320", "/dev/ttyUSB0"},
       "'1e-320' is not a number of seconds from 0.001 to 1000000000"},
      {{"--every", "2e9", "/dev/ttyUSB0"}, "from 0.001 to 1000000000"},
      {{"--csv", "", "/dev/ttyUSB0"}, "an empty name names no file"},
      {{"/dev/tty\nS0"}, "'/dev/tty\\x0aS0': a port's name may hold no control character"},
      {{"/dev/\x1b[2J", "/dev/\x1b]0;title\x07"}, "'/dev/\\x1b[2J': a port's name"},
      {{"/dev/\x7f"}, "\\x7f"},
      {{"/dev/\xc2\x9b" "2J"}, "'/dev/\\u009b2J'"},
      {too_many, "257 ports given; a run records 256 at most"},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.args);
    EXPECT_EQ(parsed.exit_code, std::optional<int>(kExitUsage)) << c.message;
    EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\x1b'), std::string::npos) << parsed.error;
  }
  // What is still taken: three decimals, however written, and a C1 look-alike that is not one.
  EXPECT_FALSE(Parse({"--high", "3.001", "--low", "2995e-3", "/dev/ttyUSB0"}).exit_code);
  EXPECT_FALSE(Parse({"--hysteresis", "0.0500", "/dev/ttyUSB0"}).exit_code);
  EXPECT_FALSE(Parse({"/dev/\xc2\xa0tty"}).exit_code);
  too_many.pop_back();
  EXPECT_FALSE(Parse(too_many).exit_code);
}

TEST(CommandLine, HelpExitsWithZero) {
  // Help goes to stdout, and finding one option's name in it shows that the text was really
  // printed.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Parse({"--help"}).exit_code, std::optional<int>(0));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("--sync-interval"), std::string::npos);
}

}  // namespace
}  // namespace tavrin_log
