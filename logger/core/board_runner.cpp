#include "logger/core/board_runner.h"

#include "logger/core/guarded.h"
#include "logger/core/utf8_text.h"

namespace tavrin_log {
namespace {

// Several frames' worth: a board that has been waiting hands them over in one read.
constexpr std::size_t kReadBufferSize = 1024;

}  // namespace

BoardRunner::BoardRunner(std::string path, std::unique_ptr<SerialPort> port, Recorder& recorder,
                         StopFlag& stop)
    : path_(std::move(path)),
      channel_(ValidUtf8(path_)),
      port_(std::move(port)),
      recorder_(recorder),
      stop_(stop) {}

void BoardRunner::Start() {
  thread_ = std::thread([this] { RunGuarded(path_ + "'s reader", [this] { Run(); }); });
}

void BoardRunner::Join() {
  if (thread_.joinable()) thread_.join();
}

void BoardRunner::Run() {
  recorder_.Record(channel_.Event(RecordKind::Start));
  while (!stop_.IsSet()) {
    ReadUntilLost();
    if (stop_.IsSet()) break;
    recorder_.Record(channel_.Event(RecordKind::PortLost));
    channel_.Reset();
    if (!Reopen()) break;
    recorder_.Record(channel_.Event(RecordKind::PortBack));
  }
  port_->Close();
  recorder_.Record(channel_.Event(RecordKind::Stop));
}

void BoardRunner::ReadUntilLost() {
  std::uint8_t buffer[kReadBufferSize];
  RecordBatch records;  // kept from read to read
  while (!stop_.IsSet()) {
    std::size_t count = 0;
    switch (port_->Read(buffer, sizeof buffer, kReadTimeoutMs, count)) {
      case SerialPort::ReadResult::Data:
        channel_.Feed(buffer, count, records);
        recorder_.Record(records);
        records.Clear();
        break;
      case SerialPort::ReadResult::Timeout:
        break;
      case SerialPort::ReadResult::Lost:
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
