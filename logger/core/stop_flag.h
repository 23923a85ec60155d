// The run's end, awaited by every thread: set once, by a stop request, the
// duration running out, or a fault that ends the run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavrin_log {

class StopFlag {
 public:
  // Notifies under the lock: a waiter that wakes (and may end the process, and
  // with it the flag) takes the lock after the notifying is done.
  void Set() {
    const std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }

  // Cheap enough for every read of every board.
  bool IsSet() const { return set_.load(); }

  // True when set before the time is up.
  template <class Rep, class Period>
  bool WaitFor(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_.load(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> set_{false};
};

}  // namespace tavrin_log
