// One board's thread: reads its port, records what the bytes bring, and through
// an unplug keeps trying to open the same path again.
#pragma once

#include <memory>
#include <thread>

#include "logger/core/alarm_evaluator.h"
#include "logger/core/board_decoder.h"
#include "logger/core/recorder.h"
#include "logger/core/row_policy.h"
#include "logger/core/serial_port.h"
#include "logger/core/stop_flag.h"
#include "logger/core/time_source.h"

namespace tavrin_log {

// How often a lost port is tried again.
constexpr std::chrono::milliseconds kReopenInterval{500};

class BoardRunner {
 public:
  // port is open already; the runner forgets what it received up to its first
  // read, records the start, and the stop when the flag is set (and Interrupt
  // called), and judges every reading against the board's alarm limits,
  // holding them on clock's steady time. The rows name the board by its path
  // made valid UTF-8, and are what rows makes of its records. board: its place
  // in the run's table.
  BoardRunner(std::string path, std::uint32_t board, std::unique_ptr<SerialPort> port,
              Recorder& recorder, StopFlag& stop, TimeSource& clock, AlarmLimits limits,
              std::unique_ptr<RowPolicy> rows);
  BoardRunner(const BoardRunner&) = delete;
  BoardRunner& operator=(const BoardRunner&) = delete;
  ~BoardRunner() { Join(); }

  void Start();
  // Ends the read under way: the run stops. Thread-safe.
  void Interrupt() { port_->Interrupt(); }
  void Join();

 private:
  void Run();
  // Reads until the port is lost or the run ends.
  void ReadUntilLost();
  // False when the run ended first.
  bool Reopen();

  std::string path_;  // as given, to open again
  BoardDecoder decoder_;
  AlarmEvaluator alarms_;
  std::unique_ptr<SerialPort> port_;
  Recorder& recorder_;
  StopFlag& stop_;
  TimeSource& clock_;
  const std::unique_ptr<RowPolicy> rows_;
  std::thread thread_;
};

}  // namespace tavrin_log
