// The monitor's failures that leave it running: a wait refused without starting,
// a wait and a write that fail, each with its notification or box, and a
// monitor that still sleeps and still stops afterwards.
#include <string>

#include "serial/link_messages.h"
#include "tests/serial/link_fixture.h"

namespace {

constexpr UINT kQuietPort = 23;
constexpr UINT kDevicePort = 24;
constexpr DWORD kIdleMs = 1000;
const BYTE kRequest[] = {'p', 'i', 'n', 'g'};

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

class FailurePathTest : public LinkFixture {
protected:
  FailurePathTest() : LinkFixture(kQuietPort, "--rate 0") {}

  // Stops the monitor; a stop that waited for a wait never started would hang here.
  void StopAndAwaitEnd() {
    Watchdog watchdog("stopping the monitor", kHangLimitMs);
    m_link.StopMonitoring();
    ASSERT_TRUE(AwaitMonitorEnd());
    EXPECT_EQ(m_link.PortHandle(), HANDLE{NULL});
  }

  void ExpectQuietAndIdle(const char* what) {
    const std::size_t notified = m_owner.Notifications().size();
    EXPECT_LT(IdleCpuPercent(kIdleMs), kSpinningCpuPercent) << what;
    EXPECT_EQ(m_owner.Notifications().size(), notified) << what;
  }
};

// A WaitCommEvent that fails with 87 has started no wait: here the port has one
// outstanding already, on another record. It is no fault either, and the
// monitor, waiting for nothing on the port, still transmits and still stops.
TEST_F(FailurePathTest, WaitRefusedWith87IsNeitherFaultNorOutstanding) {
  constexpr DWORD kMask = EV_RXCHAR | EV_CTS;
  ASSERT_TRUE(m_link.Open(&m_owner, kQuietPort, 9600, 'N', 8, 1, kMask, 1024));
  const HANDLE port = m_link.PortHandle();
  OVERLAPPED othersWait = {};
  othersWait.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
  DWORD othersEvents = 0;
  ASSERT_FALSE(WaitCommEvent(port, &othersEvents, &othersWait));
  ASSERT_EQ(GetLastError(), DWORD{ERROR_IO_PENDING});
  ASSERT_TRUE(m_link.StartMonitoring());
  PumpMessagesFor(kMonitorStartMs);
  ExpectQuietAndIdle("after a wait that could not start");
  EXPECT_EQ(m_owner.Count(WM_LINK_FAULT), 0u);

  // Setting the mask ends the other wait; the monitor has none to end.
  SetCommMask(port, kMask);
  DWORD ignored = 0;
  GetOverlappedResult(port, &othersWait, &ignored, TRUE);
  CloseHandle(othersWait.hEvent);
  ASSERT_TRUE(m_link.RequestTransmit(kRequest, sizeof kRequest));
  ASSERT_TRUE(PumpMessagesUntil([&] { return m_owner.Count(WM_LINK_TXDONE) == 1; },
                                kDeliveryTimeoutMs));
  StopAndAwaitEnd();
}

// A port that is no serial device: every configuration call, the wait and the
// write fail. The wait's failure is reported and the monitor goes on, serves a
// transmission (its box, then WM_LINK_TXDONE) and stops when told.
TEST_F(FailurePathTest, FailingWaitAndWriteLeaveMonitorRunning) {
  LinkedDevice full(kDevicePort, "/dev/full");
  ASSERT_TRUE(full.Linked());
  m_expectedBoxes = 2;
  ASSERT_TRUE(m_link.Open(&m_owner, kDevicePort, 9600, 'N', 8, 1, EV_RXCHAR | EV_CTS, 1024));
  ASSERT_TRUE(PumpMessagesUntil([&] { return m_boxes.Count() == 1; }, kDeliveryTimeoutMs));
  ASSERT_TRUE(m_link.StartMonitoring());
  ASSERT_TRUE(PumpMessagesUntil([&] { return m_owner.Count(WM_LINK_FAULT) == 1; },
                                kDeliveryTimeoutMs));
  const Notification fault = m_owner.Notifications().front();
  EXPECT_EQ(fault.message, WM_LINK_FAULT);
  EXPECT_NE(fault.wParam, WPARAM{0}) << "the system's code";
  EXPECT_EQ(fault.lParam, LPARAM{kDevicePort});
  ExpectQuietAndIdle("after a failed wait");
  EXPECT_TRUE(m_link.IsMonitorRunning());

  ASSERT_TRUE(m_link.RequestTransmit(kRequest, sizeof kRequest));
  ASSERT_TRUE(PumpMessagesUntil([&] { return m_owner.Count(WM_LINK_TXDONE) == 1; },
                                kDeliveryTimeoutMs));
  ASSERT_EQ(m_boxes.Count(), 2u) << "the write's box comes before WM_LINK_TXDONE";
  EXPECT_TRUE(StartsWith(m_boxes.Texts()[1], "WARNING:  WriteFile() Failed with the following "
                                             "error: \n")) << m_boxes.Texts()[1];
  EXPECT_TRUE(m_link.IsMonitorRunning());
  StopAndAwaitEnd();
}

}  // namespace
