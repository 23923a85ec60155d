/*
 * Keeps waiting connections in order of arrival, so the overdue ones are taken from the front
 * without a search.
 */
#include "logger/web/connection_slots.h"

#include <utility>

namespace tavrin_log {

bool ConnectionSlots::Admit(bool loopback, Clock::time_point now) {
  if (open_ >= kSlots / 2) CloseOverdue(now);
  // From 448 open connections on only loopback clients get in, up to 512.
  return open_ < (loopback ? kSlots : kSlots - kKeptForLoopback);
}

ConnectionSlots::Entry ConnectionSlots::AwaitHead(std::function<void()> close, Clock::time_point now) {
  return waiting_.insert(waiting_.end(), Waiting{now, std::move(close)});
}

void ConnectionSlots::CloseOverdue(Clock::time_point now) {
  while (!waiting_.empty() && now - waiting_.front().since >= kHeadTime) {
    // Moved out and unlinked before the call, so close may change the list itself.
    const std::function<void()> close = std::move(waiting_.front().close);
    waiting_.pop_front();
    close();
  }
}

}  // namespace tavrin_log
