#include "logger/core/logger_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "logger/core/board_runner.h"
#include "logger/core/child_process.h"
#include "logger/core/command_runner.h"
#include "logger/core/console.h"
#include "logger/core/recorder.h"
#include "logger/core/rotating_csv_log.h"
#include "logger/core/row_policy.h"
#include "logger/core/run_clock.h"
#include "logger/core/serial_port.h"
#include "logger/core/status_printer.h"
#include "logger/core/stop_flag.h"
#include "logger/core/time_source.h"
#include "logger/core/utf8_text.h"

namespace tavrin_log {
namespace {

using Seconds = std::chrono::duration<double>;

std::string PortLine(const PortInfo& port) {
  std::string line = port.path;
  if (!port.description.empty()) line += "  " + port.description;
  if (!port.usb_id.empty()) line += "  [USB " + port.usb_id + "]";
  return line;
}

void PrintPorts(std::FILE* out, const char* indent) {
  const std::vector<PortInfo> ports = ListSerialPorts();
  if (ports.empty()) std::fprintf(out, "%sno serial ports found\n", indent);
  for (const PortInfo& port : ports) std::fprintf(out, "%s%s\n", indent, PortLine(port).c_str());
}

// "ports here: COM3, COM5", or "no ports here": what a missing port's message
// offers instead. Asked for only when the message is shown: a list may open
// every unlisted name, too much for each try at a port that is still away.
std::string PortsHere() {
  std::string names;
  for (const PortInfo& port : ListSerialPorts()) names += (names.empty() ? "" : ", ") + port.path;
  return names.empty() ? "no ports here" : "ports here: " + names;
}

// The first fault that ends a run (the file refusing a write or a sync).
class RunFault {
 public:
  explicit RunFault(StopFlag& stop) : stop_(stop) {}

  void EndRun(const std::string& message) {
    if (failed_.exchange(true)) return;
    Report(message + "; stopping");
    stop_.Set();
  }

  bool failed() const { return failed_.load(); }

 private:
  StopFlag& stop_;
  std::atomic<bool> failed_{false};
};

// All or none: a port that does not open refuses the whole run.
bool OpenPorts(const std::vector<std::string>& paths,
               std::vector<std::unique_ptr<SerialPort>>& ports) {
  for (const std::string& path : paths) {
    auto port = MakeSerialPort();
    std::string error;
    if (!port->Open(path, error)) {
      if (port->missing()) {
        Report(error + " (" + PortsHere() + ")");
        return false;
      }
      Report("cannot open " + error);
      std::fprintf(stderr, "serial ports that exist:\n");
      PrintPorts(stderr, "  ");
      return false;
    }
    ports.push_back(std::move(port));
  }
  return true;
}

// Waits for a stop request, a fault or the end of the duration.
void AwaitEnd(const LoggerOptions& options, StopFlag& stop) {
  if (options.duration_seconds) {
    stop.WaitFor(Seconds(*options.duration_seconds));
  } else {
    while (!stop.WaitFor(std::chrono::hours(1))) {
    }
  }
  stop.Set();
}

// The writer has not handed on the last rows within the stop's time, held by
// the disk (or, with no file, by a sink's output): only the process's end can
// end it.
[[noreturn]] void EndOnStalledDisk(const std::string& csv_path) {
  const std::string within = " within " + std::to_string(kFinishWait.count()) + " s of the stop";
  if (csv_path.empty()) {
    Report("the last rows were not passed on" + within + "; the run ends without them");
  } else {
    Report("the disk did not take the last rows" + within + "; " + csv_path +
           " ends with the rows it took before");
  }
  std::_Exit(kExitFailure);
}

// TAVRIN_LOG_TEST_CLOCK_OFFSET_MS moves the run's wall clock by that many
// milliseconds; only tests set it, to cross an hour or a day without waiting.
std::int64_t TestClockOffsetMs() {
  const char* text = std::getenv("TAVRIN_LOG_TEST_CLOCK_OFFSET_MS");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long long offset = std::strtoll(text, &end, 10);
  return *end == '\0' ? offset : 0;
}

// --every: the mean per interval; otherwise every reading.
std::unique_ptr<RowPolicy> MakeRowPolicy(const LoggerOptions& options, std::size_t board,
                                         TimeSource& clock) {
  if (!options.every_seconds) return MakeEveryReading();
  const auto interval_ms = static_cast<std::int64_t>(std::llround(*options.every_seconds * 1000));
  return MakeMeanPerInterval(ValidUtf8(options.ports[board]), interval_ms, clock);
}

// --stop-on-alarm: the first alarm raised ends the run, after its row.
class StopOnAlarm : public RecordSink {
 public:
  explicit StopOnAlarm(StopFlag& stop) : stop_(stop) {}

  void OnRecord(const Record& record) override {
    if (record.kind == RecordKind::AlarmLow || record.kind == RecordKind::AlarmHigh) stop_.Set();
  }

 private:
  StopFlag& stop_;
};

// A closed stdout (`| head`) ends a run that shows its readings nowhere else;
// with a file or another sink the recording goes on.
std::unique_ptr<StatusPrinter> MakePrinter(const LoggerOptions& options, bool only_output,
                                           StopFlag& stop) {
  if (options.quiet) return nullptr;
  // The one place the lines are chosen: live on a terminal, plain on a pipe.
  auto lines = StdoutIsTerminal() ? MakeLiveLinesPrinter() : MakePlainLinesPrinter();
  return std::make_unique<StatusPrinter>(std::move(lines), [only_output, &stop] {
    if (only_output)
      stop.Set();
    else
      Report("the status output has ended (stdout was closed); recording goes on");
  });
}

}  // namespace

StopFlag& CatchStopRequests() {
  // Never destroyed: a stop request may come while the process ends, on a
  // thread that exit() does not wait for.
  static StopFlag& stop = *new StopFlag;
  static const bool caught = (OnStopRequest([] { stop.Set(); }), true);
  (void)caught;
  return stop;
}

int RunLogger(const LoggerOptions& options, const std::vector<RecordSink*>& sinks) {
  StopFlag& stop = CatchStopRequests();

  std::vector<std::unique_ptr<SerialPort>> ports;
  if (!OpenPorts(options.ports, ports)) return kExitFailure;

  SystemTimeSource time_source(TestClockOffsetMs());
  std::unique_ptr<RotatingCsvLog> log;
  if (!options.csv_path.empty()) {
    log = std::make_unique<RotatingCsvLog>(options.csv_path, MakeAppendFile, Report);
    bool recovered = false;  // the file notes it before its first rows
    std::string error;
    if (!log->Open(time_source.WallMs(), recovered, error)) {
      Report("cannot append to " + error);
      return kExitFailure;
    }
    OnReopenRequest([&log] { log->RequestReopen(); });
  }

  std::unique_ptr<StatusPrinter> printer = MakePrinter(options, !log && sinks.empty(), stop);
  std::vector<RecordSink*> all_sinks;
  if (printer) {
    all_sinks.push_back(printer.get());
    printer->Start();
  }
  all_sinks.insert(all_sinks.end(), sinks.begin(), sinks.end());
  std::unique_ptr<CommandRunner> commands;
  if (!options.alarms.on_alarm.empty()) {
    commands = std::make_unique<CommandRunner>(options.alarms.on_alarm, MakeChildProcess, Report);
    all_sinks.push_back(commands.get());
  }
  StopOnAlarm stop_on_alarm(stop);
  if (options.alarms.stop_on_alarm) all_sinks.push_back(&stop_on_alarm);

  RunFault fault(stop);
  RunClock clock(time_source);
  Recorder::Settings settings;
  settings.sync_interval = std::chrono::duration_cast<std::chrono::milliseconds>(
      Seconds(options.sync_interval_seconds));
  Recorder recorder(clock, log.get(), all_sinks,
                    [&fault](const std::string& error) { fault.EndRun(error); }, settings);

  std::vector<std::unique_ptr<BoardRunner>> runners;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    runners.push_back(std::make_unique<BoardRunner>(options.ports[i], static_cast<std::uint32_t>(i),
                                                    std::move(ports[i]), recorder, stop, time_source,
                                                    options.alarms.limits[i].limits,
                                                    MakeRowPolicy(options, i, time_source)));
    runners.back()->Start();
  }
  AwaitEnd(options, stop);
  for (const auto& runner : runners) runner->Interrupt();
  runners.clear();  // each board records its stop as its thread ends
  if (!recorder.Finish()) EndOnStalledDisk(log ? options.csv_path : std::string());
  OnReopenRequest(nullptr);
  if (log) log->Close();
  if (commands) commands->Finish();
  if (printer) printer->Stop();
  return fault.failed() ? kExitFailure : 0;
}

int PrintPortList() {
  PrintPorts(stdout, "");
  return 0;
}

}  // namespace tavrin_log
