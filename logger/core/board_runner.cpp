#include "logger/core/board_runner.h"

#include "logger/core/guarded.h"
#include "logger/core/time_source.h"
#include "logger/core/utf8_text.h"

namespace tavrin_log {
namespace {

// Several frames' worth: a board that has been waiting hands them over in one read.
constexpr std::size_t kReadBufferSize = 1024;

}  // namespace

BoardRunner::BoardRunner(std::string path, std::uint32_t board, std::unique_ptr<SerialPort> port,
                         Recorder& recorder, StopFlag& stop, AlarmLimits limits,
                         std::unique_ptr<ReadingAverager> averager)
    : path_(std::move(path)),
      decoder_(ValidUtf8(path_), board),
      alarms_(limits),
      port_(std::move(port)),
      recorder_(recorder),
      stop_(stop),
      averager_(std::move(averager)) {}

void BoardRunner::Start() {
  thread_ = std::thread([this] { RunGuarded(path_ + "'s reader", [this] { Run(); }); });
}

void BoardRunner::Join() {
  if (thread_.joinable()) thread_.join();
}

void BoardRunner::Run() {
  // The port was opened before the file, which may have taken a while: what
  // came meanwhile would be stamped in one burst.
  std::string error;
  if (!port_->Discard(path_, error)) port_->Close();  // read as lost at once
  recorder_.HandOver(decoder_.Event(RecordKind::Start));
  while (!stop_.IsSet()) {
    ReadUntilLost();
    // A partial interval's mean goes before the port-lost or the stop.
    RecordMean(&ReadingAverager::CloseNow);
    if (stop_.IsSet()) break;
    recorder_.HandOver(decoder_.Event(RecordKind::PortLost));
    decoder_.Reset();
    alarms_.OnPortLost();
    if (!Reopen()) break;
    recorder_.HandOver(decoder_.Event(RecordKind::PortBack));
  }
  port_->Close();
  recorder_.HandOver(decoder_.Event(RecordKind::Stop));
}

void BoardRunner::ReadUntilLost() {
  std::uint8_t buffer[kReadBufferSize];
  RecordBatch records;  // kept from read to read
  const int timeout_ms = averager_ ? kAveragingReadTimeoutMs : SerialPort::kNoTimeout;
  while (!stop_.IsSet()) {
    std::size_t count = 0;
    switch (port_->Read(buffer, sizeof buffer, timeout_ms, count)) {
      case SerialPort::ReadResult::Data:
        decoder_.Feed(buffer, count, records);
        // On every reading, before any mean; the hold time on a clock that never steps back.
        alarms_.Apply(records, SystemTimeSource().SteadyMs());
        HandOver(records);
        break;
      case SerialPort::ReadResult::Timeout:
        RecordMean(&ReadingAverager::CloseEnded);  // a board gone silent still gets its mean
        break;
      case SerialPort::ReadResult::Lost:
      case SerialPort::ReadResult::Stopped:
        return;
    }
  }
}

void BoardRunner::HandOver(RecordBatch& records) {
  if (averager_) {
    averager_->Take(records, averaged_);
    recorder_.HandOver(averaged_);
    averaged_.Clear();
  } else {
    recorder_.HandOver(records);
  }
  records.Clear();
}

void BoardRunner::RecordMean(void (ReadingAverager::*close)(RecordBatch&)) {
  if (!averager_) return;
  ((*averager_).*close)(averaged_);
  recorder_.HandOver(averaged_);
  averaged_.Clear();
}

bool BoardRunner::Reopen() {
  while (!stop_.WaitFor(kReopenInterval)) {
    std::string error;
    if (port_->Open(path_, error)) return true;
  }
  return false;
}

}  // namespace tavrin_log
