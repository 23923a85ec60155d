#include "logger/core/board_runner.h"

#include "logger/core/guarded.h"
#include "logger/core/utf8_text.h"

namespace tavrin_log {
namespace {

// Several frames' worth: a board that has been waiting hands them over in one read.
constexpr std::size_t kReadBufferSize = 1024;

}  // namespace

BoardRunner::BoardRunner(std::string path, std::uint32_t board, std::unique_ptr<SerialPort> port,
                         Recorder& recorder, StopFlag& stop, TimeSource& clock,
                         AlarmLimits limits, std::unique_ptr<RowPolicy> rows)
    : path_(std::move(path)),
      decoder_(ValidUtf8(path_), board),
      alarms_(limits),
      port_(std::move(port)),
      recorder_(recorder),
      stop_(stop),
      clock_(clock),
      rows_(std::move(rows)) {}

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
    rows_->OnEnd(recorder_);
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
  while (!stop_.IsSet()) {
    std::size_t count = 0;
    switch (port_->Read(buffer, sizeof buffer, rows_->read_timeout_ms(), count)) {
      case SerialPort::ReadResult::Data:
        decoder_.Feed(buffer, count, records);
        // On every reading, before any mean; the hold time on a clock that never steps back.
        alarms_.Apply(records, clock_.SteadyMs());
        rows_->OnRead(records, recorder_);
        records.Clear();
        break;
      case SerialPort::ReadResult::Timeout:
        rows_->OnSilence(recorder_);
        break;
      case SerialPort::ReadResult::Lost:
      case SerialPort::ReadResult::Stopped:
        return;
    }
  }
}

bool BoardRunner::Reopen() {
  while (!stop_.WaitFor(kReopenInterval)) {
    std::string error;
    if (port_->Open(path_, error)) return true;
  }
  return false;
}

}  // namespace tavrin_log
