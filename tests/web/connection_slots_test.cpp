#include "logger/web/connection_slots.h"

#include <gtest/gtest.h>

namespace tavrin_log {
namespace {

using Clock = ConnectionSlots::Clock;
constexpr int kHalf = ConnectionSlots::kSlots / 2;

// Opens count connections that wait for a head from at on, each closing itself
// (giving its slot back) when told to; returns how many were told.
struct Crowd {
  ConnectionSlots slots;
  int closed = 0;

  void Open(int count, Clock::time_point at) {
    for (int i = 0; i < count; ++i) {
      slots.Opened();
      slots.AwaitHead(
          [this] {
            ++closed;
            slots.Closed();
          },
          at);
    }
  }
};

TEST(ConnectionSlots, IdleOnesGiveTheirSlotsUpOnlyWhenMoreThanHalfAreTaken) {
  const Clock::time_point start{};
  const Clock::time_point later = start + ConnectionSlots::kHeadTime;
  Crowd few;
  few.Open(kHalf - 1, start);
  EXPECT_TRUE(few.slots.Admit(false, later));
  EXPECT_EQ(few.closed, 0);

  Crowd many;
  many.Open(kHalf, start);
  many.Open(1, later);  // not idle for long enough yet
  EXPECT_TRUE(many.slots.Admit(false, later));
  EXPECT_EQ(many.closed, kHalf);
}

TEST(ConnectionSlots, TheLastSlotsAreKeptForLoopbackClients) {
  const Clock::time_point now{};
  Crowd crowd;
  crowd.Open(ConnectionSlots::kSlots - ConnectionSlots::kKeptForLoopback, now);
  EXPECT_FALSE(crowd.slots.Admit(false, now));
  EXPECT_TRUE(crowd.slots.Admit(true, now));
  crowd.Open(ConnectionSlots::kKeptForLoopback, now);
  EXPECT_FALSE(crowd.slots.Admit(true, now));
  EXPECT_EQ(crowd.closed, 0);
}

TEST(ConnectionSlots, AHeadArrivedKeepsItsSlot) {
  const Clock::time_point start{};
  Crowd crowd;
  crowd.Open(kHalf, start);
  ConnectionSlots::Entry answered = crowd.slots.AwaitHead([] { FAIL() << "closed after its head"; }, start);
  crowd.slots.Opened();
  crowd.slots.HeadArrived(answered);
  EXPECT_TRUE(crowd.slots.Admit(false, start + ConnectionSlots::kHeadTime));
  EXPECT_EQ(crowd.closed, kHalf);
}

}  // namespace
}  // namespace tavrin_log
