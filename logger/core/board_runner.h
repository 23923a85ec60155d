// One board's thread: reads its port, records what the bytes bring, and through
// an unplug keeps trying to open the same path again.
#pragma once

#include <memory>
#include <thread>

#include "logger/core/alarm_evaluator.h"
#include "logger/core/board_decoder.h"
#include "logger/core/reading_averager.h"
#include "logger/core/recorder.h"
#include "logger/core/serial_port.h"
#include "logger/core/stop_flag.h"

namespace tavrin_log {

// With --every, a read waits at most this long, so that the mean of a board
// gone silent is written when its interval ends; otherwise a read waits for
// bytes, a loss or the stop, however long.
constexpr int kAveragingReadTimeoutMs = 200;
// How often a lost port is tried again.
constexpr std::chrono::milliseconds kReopenInterval{500};

class BoardRunner {
 public:
  // port is open already; the runner forgets what it received up to its first
  // read, records the start, and the stop when the flag is set (and Interrupt
  // called), and judges every reading against the board's alarm limits.
  // The rows name the board by its path made valid UTF-8.
  // averager (--every) may be null: a row per reading. board: its place in the
  // run's table.
  BoardRunner(std::string path, std::uint32_t board, std::unique_ptr<SerialPort> port,
              Recorder& recorder, StopFlag& stop, AlarmLimits limits = {},
              std::unique_ptr<ReadingAverager> averager = nullptr);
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
  // Records a read's records, with the averager's means in place of its readings.
  void HandOver(RecordBatch& records);
  // With an averager: records the mean that close gives, if any.
  void RecordMean(void (ReadingAverager::*close)(RecordBatch&));

  std::string path_;  // as given, to open again
  BoardDecoder decoder_;
  AlarmEvaluator alarms_;
  std::unique_ptr<SerialPort> port_;
  Recorder& recorder_;
  StopFlag& stop_;
  std::unique_ptr<ReadingAverager> averager_;
  RecordBatch averaged_;
  std::thread thread_;
};

}  // namespace tavrin_log
