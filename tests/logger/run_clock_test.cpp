#include "logger/core/run_clock.h"

#include <gtest/gtest.h>

namespace tavrin_log {
namespace {

class SteppedTime : public TimeSource {
 public:
  std::int64_t WallMs() override { return wall_ms; }
  std::int64_t SteadyMs() override { return steady_ms; }
  void Pass(std::int64_t ms) {
    wall_ms += ms;
    steady_ms += ms;
  }

  std::int64_t wall_ms = 1797863700000;
  std::int64_t steady_ms = 5000;
};

TEST(RunClock, FollowsTheWallClock) {
  SteppedTime time;
  RunClock clock(time);
  EXPECT_EQ(clock.Stamp(), 1797863700000);
  time.Pass(1234);
  EXPECT_EQ(clock.Stamp(), 1797863701234);
}

TEST(RunClock, AStepBackGoesOnAtTheSteadyPace) {
  SteppedTime time;
  RunClock clock(time);
  const std::int64_t before = clock.Stamp();
  time.wall_ms -= 3600000;  // the clock is set back an hour
  EXPECT_EQ(clock.Stamp(), before);
  time.Pass(250);
  EXPECT_EQ(clock.Stamp(), before + 250);
  time.Pass(10);
  EXPECT_EQ(clock.Stamp(), before + 260);
}

TEST(RunClock, AStepForwardIsTaken) {
  SteppedTime time;
  RunClock clock(time);
  const std::int64_t before = clock.Stamp();
  time.wall_ms -= 1000;
  time.Pass(100);
  EXPECT_EQ(clock.Stamp(), before + 100);
  time.wall_ms += 60000;  // set right again, and beyond
  EXPECT_EQ(clock.Stamp(), before + 59100);
}

// A steady clock a little faster than the wall clock (20 ppm here, far more in
// the test) must not pull the times ahead of the wall clock.
TEST(RunClock, AFasterSteadyClockDoesNotDriftAhead) {
  SteppedTime time;
  RunClock clock(time);
  for (int i = 0; i < 100; ++i) {
    time.wall_ms += 10;
    time.steady_ms += 11;
    EXPECT_EQ(clock.Stamp(), time.wall_ms);
  }
}

}  // namespace
}  // namespace tavrin_log
