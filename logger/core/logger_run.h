// A whole recording run: the ports opened (or the run refused before anything
// is written), the file opened and recovered, a thread per board, the file
// synced every interval, and a clean end on a stop request or the duration.
#pragma once

#include <string>
#include <vector>

#include "logger/core/command_line.h"
#include "logger/core/record.h"

namespace tavrin_log {

constexpr int kExitFailure = 1;

// Returns the process's exit code. The sinks get every record after the
// run's own ones (the status lines), in this order.
int RunLogger(const LoggerOptions& options, const std::vector<RecordSink*>& sinks);

// --list: the serial ports that exist, one a line.
int PrintPortList();

}  // namespace tavrin_log
