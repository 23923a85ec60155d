/*
 * Checks the two functions for file names with time fields: DatedFileName fills the fields in from
 * a time, and CheckDatedFileName decides which patterns may be used and explains a refusal. Times
 * are written as UTC text and parsed, so each case can be read without converting milliseconds.
 */
#include "logger/core/dated_file_name.h"

#include <gtest/gtest.h>

#include <vector>

#include "logger/core/utc_time.h"

namespace tavrin_log {
namespace {

std::int64_t At(const char* utc) {
  std::int64_t time_ms = 0;
  EXPECT_TRUE(ParseUtcTime(utc, time_ms)) << utc;
  return time_ms;
}

TEST(DatedFileName, FieldsAreTheUtcYearMonthDayAndHour) {
  struct Case {
    const char* pattern;
    const char* time;
    const char* name;
  };
  // The two daily cases are one millisecond apart and must give different names. A field may stand
  // more than once and keeps its leading zero, so hour 9 gives 0909.
  for (const Case& c : std::vector<Case>{
           {"run.csv", "2026-12-21T14:35:00.123Z", "run.csv"},
           {"logs/run-%Y%m%d.csv", "2026-12-21T23:59:59.999Z", "logs/run-20261221.csv"},
           {"logs/run-%Y%m%d.csv", "2026-12-22T00:00:00.000Z", "logs/run-20261222.csv"},
           {"C:\\Tavrin\\%Y-%m-%dT%H.csv", "2027-01-01T00:00:00.000Z",
            "C:\\Tavrin\\2027-01-01T00.csv"},
           {"%H%H", "2028-02-29T09:00:00.000Z", "0909"},
       }) {
    EXPECT_EQ(DatedFileName(c.pattern, At(c.time)), c.name) << c.pattern;
  }
}

TEST(DatedFileName, OtherSequencesAndFieldsInAFolderAreRefused) {
  for (const char* good : {"run.csv", "run-%Y-%m-%d.csv", "/var/lib/tavrin/%H.csv",
                           "C:\\Tavrin\\%Y%m%d%H.csv"}) {
    std::string error;
    EXPECT_TRUE(CheckDatedFileName(good, error)) << good << ": " << error;
  }
  struct Case {
    // A std::string and not a char pointer, because one pattern has a zero byte inside; the
    // explicit length of 9 keeps what follows it.
    std::string pattern;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"run-%M.csv", "'%M': only %Y, %m, %d and %H (UTC) can stand in a name"},
           {"run-%%.csv", "'%%': only"},
           {"run-%", "'%': only"},
           {std::string("run-%\0.csv", 9), "only"},
           {"/data/100%/run.csv", "'%/': only"},
           {"logs/%Y/run-%m.csv", "'%Y' in a folder's name"},
           {"logs\\%d\\run.csv", "'%d' in a folder's name"},
       }) {
    std::string error;
    EXPECT_FALSE(CheckDatedFileName(c.pattern, error)) << c.pattern;
    // Each message is a part of the full error, so the short ones check little more than which
    // sequence is named.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.pattern << ": " << error;
  }
}

}  // namespace
}  // namespace tavrin_log
