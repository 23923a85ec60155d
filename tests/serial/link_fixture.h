// A link, its recording owner and a virtual board, as the meter uses them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "serial/serial_link.h"
#include "tests/serial/board_relay.h"
#include "tests/serial/recording_owner.h"
#include "tests/serial/test_guards.h"

constexpr DWORD kDeliveryTimeoutMs = 5000;
constexpr DWORD kMonitorStartMs = 300;
constexpr DWORD kHangLimitMs = 10000;
// Far above an event-driven monitor's few per cent under Wine, far below a spin.
constexpr double kSpinningCpuPercent = 50.0;

// Opens port as the meter does: 9600 baud, 8N1, EV_RXCHAR, 1024-byte transmit buffer.
inline BOOL OpenMeterPort(CSerialLink& link, CWnd* owner, UINT port) {
  return link.Open(owner, port, 9600, 'N', 8, 1, EV_RXCHAR, 1024);
}

class LinkFixture : public ::testing::Test {
protected:
  LinkFixture(UINT port, std::string boardOptions)
      : m_port(port), m_boardOptions(std::move(boardOptions)) {}

  void SetUp() override {
    if (!BoardRelayAvailable()) GTEST_SKIP() << "needs the boards of run_serial_tests.py";
    m_board = std::make_unique<VirtualBoard>(m_port, m_boardOptions);
    ASSERT_TRUE(m_board->Started()) << "virtual board on COM" << m_port;
  }

  void TearDown() override { EXPECT_EQ(m_boxes.Count(), m_expectedBoxes) << "warning boxes"; }

  BOOL OpenPort() { return OpenMeterPort(m_link, &m_owner, m_port); }

  // The monitor purges the port as it starts: bytes sent before it waits are lost.
  bool OpenAndMonitor() {
    if (!OpenPort() || !m_link.StartMonitoring()) return false;
    PumpMessagesFor(kMonitorStartMs);
    return true;
  }

  bool AwaitBytes(std::size_t count) {
    return PumpMessagesUntil([&] { return m_owner.Bytes().size() >= count; },
                             kDeliveryTimeoutMs);
  }

  bool AwaitMonitorEnd() {
    return PumpMessagesUntil([&] { return !m_link.IsMonitorRunning(); }, kDeliveryTimeoutMs);
  }

  const UINT m_port;
  const std::string m_boardOptions;
  unsigned m_expectedBoxes = 0;
  WarningBoxWatcher m_boxes;
  RecordingOwner m_owner;
  std::unique_ptr<VirtualBoard> m_board;
  // Last, so that it goes first, while its owner and board still exist.
  CSerialLink m_link;
};
