/*
 * Feeds readings and events to a ReadingAverager under a wall clock set by hand, and compares what
 * comes out. Readings are held until their interval ends and then leave as one mean, while other
 * records pass through at once. BoardReads plays one board: its steps move the clock, call the
 * averager and gather the output of all steps in one list.
 */
#include "logger/core/reading_averager.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin_log {
namespace {

// The steady clock stands still, so the interval can end by the wall time alone.
class SetWall : public TimeSource {
 public:
  std::int64_t WallMs() override { return wall_ms; }
  std::int64_t SteadyMs() override { return 0; }
  std::int64_t wall_ms = 0;
};

struct Row {
  RecordKind kind;
  std::int32_t millivolts;
  std::uint8_t range_code;
  bool operator==(const Row& other) const {
    return kind == other.kind && millivolts == other.millivolts &&
           range_code == other.range_code;
  }
};

// GoogleTest finds this by its argument's type and uses it to print rows when a comparison fails.
void PrintTo(const Row& row, std::ostream* out) {
  *out << "{" << static_cast<int>(row.kind) << ", " << row.millivolts << ", "
       << static_cast<int>(row.range_code) << "}";
}

constexpr RecordKind kReading = RecordKind::Reading;
constexpr RecordKind kChecksum = RecordKind::ChecksumError;
constexpr std::int64_t kSecond = 1797863700000;  // a whole second, 2026-12-21T14:35:00Z

// A board's reads through an averager of 1 s, and what it gives, in order.
struct BoardReads {
  // Must stay ahead of the averager: members are initialised in the order of declaration, and the
  // averager's initialiser takes this clock.
  SetWall wall;
  ReadingAverager averager{"/dev/ttyUSB0", 1000, wall};
  std::vector<Row> rows;

  // The clock is moved before the records go in, because they carry no time of their own and Take
  // has to go by the clock.
  void Read(std::int64_t at_ms, const std::vector<Row>& records) {
    wall.wall_ms = kSecond + at_ms;
    RecordBatch batch;
    for (const Row& row : records) {
      Record& record = batch.Add();
      record.port = "/dev/ttyUSB0";
      record.kind = row.kind;
      record.millivolts = row.millivolts;
      record.range_code = row.range_code;
    }
    Collect([&](RecordBatch& out) { averager.Take(batch, out); });
  }
  // A read that timed out: no records, just the chance to close an interval whose time is over.
  void Silence(std::int64_t at_ms) {
    wall.wall_ms = kSecond + at_ms;
    Collect([&](RecordBatch& out) { averager.CloseEnded(out); });
  }
  void Stop() {
    Collect([&](RecordBatch& out) { averager.CloseNow(out); });
  }

  // A fresh batch for each step, so what a step gives is checked and added to the rows once.
  template <class Step>
  void Collect(Step step) {
    RecordBatch out;
    step(out);
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].port, "/dev/ttyUSB0");
      EXPECT_EQ(out[i].time_ms, 0);  // left for the recorder to stamp
      rows.push_back({out[i].kind, out[i].millivolts, out[i].range_code});
    }
  }
};

// The first mean is (1000 + 2000 + 3500 + 3500) / 4 = 2500, with range code 20 from the last
// reading. The checksum error does not count in it. At 5200 the alarm comes out ahead of the
// reading read before it, since that reading waits for Stop.
TEST(ReadingAverager, OneMeanPerIntervalWithTheLastRangeAndEventsAtOnce) {
  BoardReads run;
  run.Read(0, {{kReading, 1000, 2}, {kReading, 2000, 2}});
  run.Read(400, {{kChecksum, 0, 0}, {kReading, 3500, 20}});
  EXPECT_EQ(run.rows, (std::vector<Row>{{kChecksum, 0, 0}}));  // the event is not held back
  run.Read(999, {{kReading, 3500, 20}});
  run.Read(1000, {{kReading, -7, 2}});  // the next interval: the first one's mean goes first
  run.Silence(1999);                    // not yet ended
  run.Silence(2150);                    // ended, with no reading after it
  run.Silence(4000);                    // empty intervals give no row
  run.Read(5200, {{kReading, 100, 2}, {RecordKind::AlarmLow, 100, 2}});
  run.Stop();  // a partial interval is written, not lost
  run.Stop();  // and only once
  EXPECT_EQ(run.rows, (std::vector<Row>{{kChecksum, 0, 0},
                                        {kReading, 2500, 20},
                                        {kReading, -7, 2},
                                        {RecordKind::AlarmLow, 100, 2},
                                        {kReading, 100, 2}}));
}

TEST(ReadingAverager, AClockSteppedBackEndsTheInterval) {
  BoardReads run;
  run.Read(5000, {{kReading, 10, 2}});
  // 3000 lies before the open interval, so the mean of 10 goes out now instead of waiting for the
  // clock to reach its end again. The 20 starts a new interval, still open at 3500 and closed at
  // 4000.
  run.Read(3000, {{kReading, 20, 2}});
  run.Silence(3500);
  run.Silence(4000);
  EXPECT_EQ(run.rows, (std::vector<Row>{{kReading, 10, 2}, {kReading, 20, 2}}));
}

// A mean of 0 keeps its sign. One -1 and two zeros give -1/3, which rounds to 0 but came from
// below, so it is negative. -1 and 1 cancel out exactly, so it is not. Zeros alone give a negative
// zero if all of them were.
TEST(ReadingAverager, AMeanIsNegativeZeroFromBelowOrWhenEveryReadingWas) {
  struct Reading {
    std::int32_t millivolts;
    bool negative;
  };
  struct Case {
    std::vector<Reading> readings;
    bool negative;
  };
  for (const Case& c : std::vector<Case>{{{{0, true}, {0, true}}, true},
                                         {{{0, true}, {0, false}}, false},
                                         {{{-1, true}, {0, false}, {0, false}}, true},
                                         {{{-1, true}, {1, false}}, false}}) {
    SetWall wall;
    ReadingAverager averager("COM5", 1000, wall);
    RecordBatch batch, out;
    for (const Reading& reading : c.readings) {
      Record& record = batch.Add();
      record.millivolts = reading.millivolts;
      record.negative = reading.negative;
    }
    averager.Take(batch, out);
    // The clock has not moved, so the interval is closed by force to get the mean.
    averager.CloseNow(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].millivolts, 0);
    EXPECT_EQ(out[0].negative, c.negative) << c.readings.size() << " readings";
  }
}

TEST(ReadingAverager, MeansRoundToTheNearestMillivoltAHalfAwayFromZero) {
  struct Case {
    std::int64_t sum, count;
    std::int32_t mean;
  };
  // -4095 / 2 = -2047.5 becomes -2048, not -2047. The last sum is far beyond 32 bits, and its LL
  // keeps the multiplication itself from overflowing an int.
  for (const Case& c : std::vector<Case>{{7, 1, 7},     {1, 2, 1},     {-1, 2, -1},
                                         {1, 3, 0},     {2, 3, 1},     {-2, 3, -1},
                                         {-1, 3, 0},    {5, 4, 1},     {6, 4, 2},
                                         {-6, 4, -2},   {0, 9, 0},     {-4095, 2, -2048},
                                         {65535LL * 8640000, 8640000, 65535}}) {
    EXPECT_EQ(MeanMillivolts(c.sum, c.count), c.mean) << c.sum << " / " << c.count;
  }
}

}  // namespace
}  // namespace tavrin_log
