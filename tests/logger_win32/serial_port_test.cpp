// The logger's Win32 port against virtual boards under Wine: the names it opens,
// what a read gives on a live, a quiet and an unplugged line, and the port list.
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include <windows.h>

#include "logger/core/serial_port.h"
#include "tests/serial/board_relay.h"
#include "tests/serial/injected_faults.h"

namespace tavrin_log {
namespace {

// Past COM9, so that the device namespace is needed; COM31 has no device.
constexpr unsigned kBoardPort = 30;
constexpr unsigned kMissingPort = 31;
constexpr int kReadTimeoutMs = 200;
constexpr DWORD kWaitMs = 5000;  // for the board to answer
// Written the way HexBytes prints, since the received bytes are compared as text.
const std::string kFrameHex = "1B 10 02 04 02 01 0C 80 8F B5";
// The number of bytes in kFrameHex. It has to change with it.
constexpr std::size_t kFrameSize = 10;

std::string ComName(unsigned port) { return "COM" + std::to_string(port); }

// Gives each test its own virtual board, started at rate 0 so that the line is quiet until the
// test commands something.
class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip ends SetUp, and GoogleTest then leaves out the test's body, which would use a null
    // board_.
    if (!BoardRelayAvailable()) GTEST_SKIP() << "run by run_serial_tests.py";
    board_ = std::make_unique<VirtualBoard>(kBoardPort, "--rate 0");
    ASSERT_TRUE(board_->Started());
  }

  // Reads until count bytes have come, the port is lost, or wait_ms have passed.
  SerialPort::ReadResult ReadBytes(SerialPort& port, std::size_t count,
                                   std::vector<std::uint8_t>& bytes, DWORD wait_ms = kWaitMs) {
    SerialPort::ReadResult result = SerialPort::ReadResult::Timeout;
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps around. The time is checked
    // between reads, so the last read may run past wait_ms by its own timeout.
    while (bytes.size() < count && GetTickCount() - start < wait_ms) {
      std::uint8_t buffer[64];
      std::size_t got = 0;
      result = port.Read(buffer, sizeof buffer, kReadTimeoutMs, got);
      if (result == SerialPort::ReadResult::Lost) return result;
      // A read may bring more than was asked for, and all of it is kept. A timeout brings nothing,
      // so the bytes may come in several pieces with pauses between them.
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // The result of the last read. It is Data if that read completed the count, and Timeout if no
    // read was made.
    return result;
  }

  std::unique_ptr<VirtualBoard> board_;
};

TEST_F(SerialPortTest, OpensPlainAndDeviceNamespaceNames) {
  for (const std::string& name : {ComName(kBoardPort), "\\\\.\\" + ComName(kBoardPort)}) {
    SCOPED_TRACE(name);
    std::unique_ptr<SerialPort> port = MakeSerialPort();
    std::string error;
    ASSERT_TRUE(port->Open(name, error)) << error;
    ASSERT_TRUE(board_->Command("raw " + kFrameHex));
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadBytes(*port, kFrameSize, bytes), SerialPort::ReadResult::Data);
    EXPECT_EQ(bytes.size(), kFrameSize);
    EXPECT_EQ(HexBytes(bytes.data(), bytes.size()), kFrameHex);
    port->Close();
  }
}

TEST_F(SerialPortTest, MissingPortFailsNamingIt) {
  std::unique_ptr<SerialPort> port = MakeSerialPort();
  std::string error;
  EXPECT_FALSE(port->Open(ComName(kMissingPort), error));
  EXPECT_EQ(error, "there is no port " + ComName(kMissingPort));
  EXPECT_TRUE(port->missing());
}

TEST_F(SerialPortTest, QuietLineTimesOut) {
  std::unique_ptr<SerialPort> port = MakeSerialPort();
  std::string error;
  ASSERT_TRUE(port->Open(ComName(kBoardPort), error)) << error;
  std::uint8_t buffer[16];
  // Not 0, so that the check below shows that Read sets it on a timeout too.
  std::size_t got = 1;
  EXPECT_EQ(port->Read(buffer, sizeof buffer, kReadTimeoutMs, got),
            SerialPort::ReadResult::Timeout);
  EXPECT_EQ(got, 0u);
}

TEST_F(SerialPortTest, UnpluggedBoardIsLostAndOpensAgainOncePlugged) {
  std::unique_ptr<SerialPort> port = MakeSerialPort();
  std::string error;
  ASSERT_TRUE(port->Open(ComName(kBoardPort), error)) << error;
  ASSERT_TRUE(board_->Command("unplug"));
  std::vector<std::uint8_t> ignored;
  // No stream reaches SIZE_MAX bytes, so the loop ends when the port is lost, or fails the test
  // after the full wait.
  EXPECT_EQ(ReadBytes(*port, SIZE_MAX, ignored), SerialPort::ReadResult::Lost);
  std::size_t got = 0;
  std::uint8_t buffer[16];
  // The loss is not told just once: a further read gives it again.
  EXPECT_EQ(port->Read(buffer, sizeof buffer, kReadTimeoutMs, got), SerialPort::ReadResult::Lost);

  ASSERT_TRUE(board_->Command("plug"));
  // The same object is opened again without a Close from the test, so Open has to cope with what
  // is left of the lost port.
  ASSERT_TRUE(port->Open(ComName(kBoardPort), error)) << error;
  ASSERT_TRUE(board_->Command("raw " + kFrameHex));
  std::vector<std::uint8_t> bytes;
  ReadBytes(*port, kFrameSize, bytes);
  EXPECT_EQ(HexBytes(bytes.data(), bytes.size()), kFrameHex);
}

// A read with no time-out waits for the bytes, however long; the line's loss or
// the stop ends it, and after the stop every read ends at once.
TEST_F(SerialPortTest, AReadWithoutTimeOutEndsWithBytesTheLossOrTheStop) {
  std::unique_ptr<SerialPort> port = MakeSerialPort();
  std::string error;
  ASSERT_TRUE(port->Open(ComName(kBoardPort), error)) << error;
  std::uint8_t buffer[64];
  std::size_t got = 0;
  const auto read = [&] {
    return std::async(std::launch::async, [&] {
      return port->Read(buffer, sizeof buffer, SerialPort::kNoTimeout, got);
    });
  };
  auto waiting = read();
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout);
  ASSERT_TRUE(board_->Command("raw " + kFrameHex));
  EXPECT_EQ(waiting.get(), SerialPort::ReadResult::Data);
  EXPECT_GT(got, 0u);

  waiting = read();
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  port->Interrupt();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), SerialPort::ReadResult::Stopped);
  EXPECT_EQ(port->Read(buffer, sizeof buffer, SerialPort::kNoTimeout, got),
            SerialPort::ReadResult::Stopped);

  std::unique_ptr<SerialPort> other = MakeSerialPort();
  port.reset();
  ASSERT_TRUE(other->Open(ComName(kBoardPort), error)) << error;
  auto lost = std::async(std::launch::async, [&] {
    return other->Read(buffer, sizeof buffer, SerialPort::kNoTimeout, got);
  });
  EXPECT_EQ(lost.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  ASSERT_TRUE(board_->Command("unplug"));
  ASSERT_EQ(lost.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(lost.get(), SerialPort::ReadResult::Lost);
}

// A driver's read that never ends by itself, on bytes that came behind it or
// on a line that went away under it: a look at the line ends it within the
// second or two, with the bytes or with the loss.
TEST_F(SerialPortTest, AReadTheDriverNeverEndsIsEndedByALookAtTheLine) {
  struct InjectedFaultsCleared {
    ~InjectedFaultsCleared() { injected::Clear(); }
  } cleared;
  const struct {
    std::string then;  // what the board does once the read is under way
    SerialPort::ReadResult result;
    std::size_t got;
  } cases[] = {
      {"raw " + kFrameHex, SerialPort::ReadResult::Data, kFrameSize},
      {"unplug", SerialPort::ReadResult::Lost, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.then);
    std::unique_ptr<SerialPort> port = MakeSerialPort();
    std::string error;
    ASSERT_TRUE(port->Open(ComName(kBoardPort), error)) << error;
    injected::LeaveNextReadPending();
    std::uint8_t buffer[64];
    std::size_t got = 0;
    auto read = std::async(std::launch::async, [&] {
      return port->Read(buffer, sizeof buffer, SerialPort::kNoTimeout, got);
    });
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_TRUE(board_->Command(c.then));
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      port->Interrupt();  // for the test to go on: the read never ended by itself
      read.wait();
      ADD_FAILURE() << "the read was still waiting 5 s later";
      continue;
    }
    EXPECT_EQ(read.get(), c.result);
    EXPECT_EQ(got, c.got);
  }
}

TEST_F(SerialPortTest, FullRateStreamArrivesWhole) {
  std::unique_ptr<SerialPort> port = MakeSerialPort();
  std::string error;
  ASSERT_TRUE(port->Open(ComName(kBoardPort), error)) << error;
  ASSERT_TRUE(board_->Command("rate 96"));
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t kFrames = 288;  // 3 s
  // 288 frames at 96 a second take 3 s and make 2880 bytes. The wait of 10 s leaves room for a
  // slow start.
  ReadBytes(*port, kFrames * kFrameSize, bytes, 2 * kWaitMs);
  // The stream must end before the loop below, which runs until a read brings no data.
  ASSERT_TRUE(board_->Command("rate 0"));
  // The frames still on the way, until a read finds the line quiet.
  std::uint8_t buffer[64];
  std::size_t got = 0;
  while (port->Read(buffer, sizeof buffer, kReadTimeoutMs, got) == SerialPort::ReadResult::Data) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  // Stopped before its count is read, so that the count is final. Equal sizes mean that no byte
  // was lost or added.
  board_->Stop();
  EXPECT_EQ(bytes.size(), board_->FramesSent() * kFrameSize);
}

TEST_F(SerialPortTest, ListHoldsTheBoardsPortOnly) {
  // Lists the ports anew at each call, so the last check sees the board gone.
  auto listed = [](unsigned number) {
    for (const PortInfo& info : ListSerialPorts()) {
      if (info.path == ComName(number)) return true;
    }
    return false;
  };
  EXPECT_TRUE(listed(kBoardPort));
  EXPECT_FALSE(listed(kMissingPort));
  board_->Stop();
  EXPECT_FALSE(listed(kBoardPort));
}

}  // namespace
}  // namespace tavrin_log
