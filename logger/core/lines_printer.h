// How the status output shows the records: the live lines of a terminal, one
// per board rewritten in place, or the plain lines of a pipe, one per record.
// Chosen once when the run starts; the status printer drives either the same way.
#pragma once

#include <chrono>
#include <memory>

#include "logger/core/record.h"

namespace tavrin_log {

class LinesPrinter {
 public:
  virtual ~LinesPrinter() = default;

  // Under the status printer's lock: takes a record in, at once.
  virtual void Add(const Record& record) = 0;
  // Under the lock: takes out what there is to show of what was added.
  virtual void Take() = 0;
  // Outside the lock, on the printer's thread: shows what Take took; false when
  // stdout refused it.
  virtual bool Show() = 0;
  // The least time from one showing to the next: none for lines that go out as they come.
  virtual std::chrono::milliseconds interval() const = 0;
};

std::unique_ptr<LinesPrinter> MakeLiveLinesPrinter();
std::unique_ptr<LinesPrinter> MakePlainLinesPrinter();

}  // namespace tavrin_log
