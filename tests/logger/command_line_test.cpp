#include "logger/core/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin_log {
namespace {

struct Parsed {
  std::optional<int> exit_code;
  LoggerOptions options;
};

Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tavrin-log");
  CLI::App app{"", "tavrin-log"};
  Parsed parsed;
  AddLoggerOptions(app, parsed.options);
  testing::internal::CaptureStderr();
  parsed.exit_code = ParseCommandLine(app, static_cast<int>(args.size()), args.data());
  testing::internal::GetCapturedStderr();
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
  EXPECT_FALSE(run.options.duration_seconds);
  EXPECT_FALSE(run.options.every_seconds);
  EXPECT_EQ(run.options.sync_interval_seconds, 1.0);
  EXPECT_TRUE(run.options.csv_path.empty());
  const Parsed list = Parse({"--list"});
  ASSERT_FALSE(list.exit_code);
  EXPECT_TRUE(list.options.list);
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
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
           {"--list", "/dev/ttyUSB0"},
           {"/dev/ttyUSB0", "--csv"},
       }) {
    EXPECT_EQ(Parse(args).exit_code, std::optional<int>(kExitUsage))
        << (args.empty() ? "(none)" : args[0]);
  }
}

TEST(CommandLine, HelpExitsWithZero) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(Parse({"--help"}).exit_code, std::optional<int>(0));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("--sync-interval"), std::string::npos);
}

}  // namespace
}  // namespace tavrin_log
