#include "logger/core/alarm_evaluator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/core/reading_text.h"

namespace tavrin_log {
namespace {

// All readings of a step share its time, so a hold can only run out between steps, not within one.
struct Step {
  std::int64_t at_ms;
  std::vector<std::int32_t> millivolts;  // the readings of one read
  std::string expected;  // the batch after the evaluator: "r" for a reading, else the event
};

struct Case {
  const char* name;
  AlarmLimits limits;
  std::vector<Step> steps;
};

// An empty limit switches that side off. With the default hold of 0 the first reading beyond a
// limit raises the alarm.
AlarmLimits Limits(std::optional<std::int32_t> low, std::optional<std::int32_t> high,
                   std::int32_t hysteresis = 50, std::int64_t hold = 0) {
  AlarmLimits limits;
  limits.low_mv = low;
  limits.high_mv = high;
  limits.hysteresis_mv = hysteresis;
  limits.hold_ms = hold;
  return limits;
}

// The batch as "r r alarm-low:10400 r": each event with the millivolts it carries.
std::string Describe(const RecordBatch& batch) {
  std::string text;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!text.empty()) text += ' ';
    if (batch[i].kind == RecordKind::Reading) {
      text += 'r';
    } else {
      text += std::string(EventText(batch[i].kind)) + ":" + std::to_string(batch[i].millivolts);
      // An event must carry the port and range code of its reading, which Batch sets to these
      // values.
      EXPECT_EQ(batch[i].port, "/dev/ttyUSB0");
      EXPECT_EQ(batch[i].range_code, 20);
    }
  }
  return text;
}

// Limits themselves count as inside: with a low limit of 10500, 10499 raises the alarm. It clears
// at the limit plus the hysteresis, so 10549 is too little and 10550 enough; a high alarm clears
// at the limit minus it. A hold is measured from the first reading beyond: started at 700 with
// 1000 ms, it is still running at 1600 and over at 1700. A jump from low to high at 900 starts
// anew and raises at 1900.
const Case kCases[] = {
    {"a low crossing and its clear",
     Limits(10500, std::nullopt),
     {{0, {10600, 10500, 10499, 10300}, "r r r alarm-low:10499 r"},
      {10, {10549, 10550, 10600}, "r r alarm-clear:10550 r"}}},
    {"hysteresis keeps the alarm near the limit, and a new crossing needs to go below again",
     Limits(10500, std::nullopt, 100),
     {{0, {10400}, "r alarm-low:10400"},
      {10, {10550, 10599, 10450}, "r r r"},
      {20, {10600, 10550, 10499}, "r alarm-clear:10600 r r alarm-low:10499"}}},
    {"a high crossing, no hysteresis",
     Limits(std::nullopt, 12000, 0),
     {{0, {12000, 12001, 12000, 12001}, "r r alarm-high:12001 r alarm-clear:12000 r alarm-high:12001"}}},
    {"from below the low limit straight above the high one",
     Limits(10000, 12000),
     {{0, {9000, 13000, 11000}, "r alarm-low:9000 r alarm-clear:13000 alarm-high:13000 r alarm-clear:11000"}}},
    {"hold: raised once the readings stayed beyond for the time",
     Limits(10000, std::nullopt, 50, 1000),
     {{0, {9000}, "r"},
      {999, {9000}, "r"},
      {1000, {9100, 9200}, "r alarm-low:9100 r"}}},
    {"hold: a reading back inside starts the time again",
     Limits(10000, std::nullopt, 50, 1000),
     {{0, {9000}, "r"}, {600, {10000}, "r"}, {700, {9000}, "r"}, {1600, {9000}, "r"},
      {1700, {9000}, "r alarm-low:9000"}}},
    {"hold: a reading gone from low to high starts the time again",
     Limits(10000, 12000, 50, 1000),
     {{0, {9000}, "r"}, {900, {13000}, "r"}, {1800, {13000}, "r"}, {1900, {13000}, "r alarm-high:13000"}}},
    {"no limits: nothing",
     AlarmLimits{},
     {{0, {-40000, 0, 40000}, "r r r"}}},
};

RecordBatch Batch(const std::vector<std::int32_t>& millivolts) {
  RecordBatch batch;
  for (const std::int32_t value : millivolts) {
    Record& record = batch.Add();
    record.port = "/dev/ttyUSB0";
    record.kind = RecordKind::Reading;
    record.millivolts = value;
    record.range_code = 20;
  }
  return batch;
}

TEST(AlarmEvaluator, TableOfCases) {
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    // A new evaluator for each case, so no alarm is carried into the next one.
    AlarmEvaluator evaluator(test.limits);
    for (const Step& step : test.steps) {
      RecordBatch batch = Batch(step.millivolts);
      evaluator.Apply(batch, step.at_ms);
      EXPECT_EQ(Describe(batch), step.expected) << "at " << step.at_ms;
    }
  }
}

TEST(AlarmEvaluator, EventsOtherThanReadingsAreLeftAlone) {
  AlarmEvaluator evaluator(Limits(10000, std::nullopt));
  RecordBatch batch = Batch({9000});
  batch.Add().kind = RecordKind::ChecksumError;
  evaluator.Apply(batch, 0);
  // The alarm goes directly behind its reading, ahead of the checksum record. Kinds are compared
  // here because Describe would expect a port and range code on the checksum record as well.
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[1].kind, RecordKind::AlarmLow);
  EXPECT_EQ(batch[2].kind, RecordKind::ChecksumError);
}

TEST(AlarmEvaluator, APortLostKeepsTheAlarmButRestartsAHold) {
  AlarmEvaluator raised(Limits(10000, std::nullopt));
  RecordBatch batch = Batch({9000});
  raised.Apply(batch, 0);
  raised.OnPortLost();
  EXPECT_EQ(raised.level(), AlarmLevel::Low);
  // The alarm is still on, so 9000 raises no second event; 10100 is past the clearing point of
  // 10050.
  batch = Batch({9000, 10100});
  raised.Apply(batch, 10);
  EXPECT_EQ(Describe(batch), "r r alarm-clear:10100");

  AlarmEvaluator holding(Limits(10000, std::nullopt, 50, 1000));
  batch = Batch({9000});
  holding.Apply(batch, 0);
  holding.OnPortLost();
  batch = Batch({9000});
  // Counted from 0 the hold would be over by now. The lost port discarded that start, so it runs
  // from 1500 and ends at 2500.
  holding.Apply(batch, 1500);
  EXPECT_EQ(Describe(batch), "r");
  // The assignment yields batch itself, so Apply changes the same object that is described next.
  holding.Apply(batch = Batch({9000}), 2500);
  EXPECT_EQ(Describe(batch), "r alarm-low:9000");
}

}  // namespace
}  // namespace tavrin_log
