// The server's connections, bounded, so that a flood of clients costs the logger a
// bounded amount of memory, and so that idle ones cannot shut the page out: while
// more than half the slots are taken, a connection that has not sent a whole
// request head within a few seconds gives its slot up to a new one, and the last
// slots are kept for clients on this machine (the page opened where the logger runs).
#pragma once

#include <chrono>
#include <functional>
#include <list>

namespace tavrin_log {

class ConnectionSlots {
 public:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    Clock::time_point since;
    std::function<void()> close;  // told that its slot is taken back; its entry is gone then
  };
  using Entry = std::list<Waiting>::iterator;

  static constexpr int kSlots = 512;
  static constexpr int kKeptForLoopback = 64;
  static constexpr std::chrono::seconds kHeadTime{5};

  // Whether a new connection may have a slot. While more than half are taken, those
  // that have waited kHeadTime for a request head are closed first.
  bool Admit(bool loopback, Clock::time_point now);
  void Opened() { ++open_; }
  void Closed() { --open_; }

  // A connection waits for a request head from now until HeadArrived (also at its close).
  Entry AwaitHead(std::function<void()> close, Clock::time_point now);
  void HeadArrived(Entry entry) { waiting_.erase(entry); }

 private:
  void CloseOverdue(Clock::time_point now);

  int open_ = 0;
  std::list<Waiting> waiting_;  // oldest first
};

}  // namespace tavrin_log
