// A whole recording run: the ports opened (or the run refused before anything
// is written), the file opened and recovered, a thread per board, the file
// synced every interval, and a clean end on a stop request or the duration.
#pragma once

#include <string>
#include <vector>

#include "logger/core/command_line.h"
#include "logger/core/record.h"
#include "logger/core/report.h"
#include "logger/core/stop_flag.h"

namespace tavrin_log {

// Returns the process's exit code. The sinks get every record after the
// run's own ones (the status lines), in this order.
int RunLogger(const LoggerOptions& options, const std::vector<RecordSink*>& sinks);

// The process's stop flag, set by Ctrl-C or SIGTERM from the first call on. Call
// it before starting any thread of your own, so that no such thread takes the signals.
StopFlag& CatchStopRequests();

// --list: the serial ports that exist, one a line.
int PrintPortList();

}  // namespace tavrin_log
