// The serial link against virtual boards: opening, delivery, stopping, faults
// and teardown, each observed through the owner window's notifications.
#include <cstdio>
#include <memory>
#include <vector>

#include "serial/link_messages.h"
#include "tests/serial/injected_faults.h"
#include "tests/serial/link_fixture.h"

namespace {

constexpr UINT kBoardPort = 21;
constexpr UINT kAbsentPort = 29;  // never linked in the prefix
// A quiet spell longer than the link's read time-out (2 s for one byte).
constexpr DWORD kQuietSpellMs = 3000;

const std::vector<BYTE> kMeasurementFrame = {0x1B, 0x10, 0x02, 0x04, 0x02,
                                             0x01, 0x0C, 0x80, 0x8F, 0xB5};

std::string RawCommand(const std::vector<BYTE>& bytes) {
  return "raw " + HexBytes(bytes.data(), bytes.size());
}

// Disarms the injected faults as the test ends, however it ends.
struct InjectedFaultsCleared {
  ~InjectedFaultsCleared() { injected::Clear(); }
};

class SerialLinkTest : public LinkFixture {
protected:
  SerialLinkTest() : LinkFixture(kBoardPort, "--rate 0") {}
};

TEST_F(SerialLinkTest, OpensPortsByNumber) {
  VirtualBoard com9(9, "--rate 0");
  VirtualBoard com10(10, "--rate 0");
  ASSERT_TRUE(com9.Started() && com10.Started());
  const struct {
    UINT port;
    BOOL opens;
  } cases[] = {
      {9, TRUE},             // COM9
      {10, TRUE},            // only as \\.\COM10
      {0, FALSE},            // no entry selected
      {kAbsentPort, FALSE},  // no such port: no warning box either
  };
  for (const auto& c : cases) {
    CSerialLink link;
    EXPECT_EQ(OpenMeterPort(link, &m_owner, c.port), c.opens) << "port " << c.port;
    EXPECT_EQ(link.PortHandle() != NULL, c.opens != FALSE) << "port " << c.port;
  }
}

// The chain stops at the first failing call, which the warning box names; the
// port stays open and purged.
TEST_F(SerialLinkTest, ConfigurationFailureIsShownAndPortStaysOpen) {
  m_expectedBoxes = 1;
  ASSERT_TRUE(m_link.Open(&m_owner, kBoardPort, 9600, 'Z', 8, 1, EV_RXCHAR, 1024));
  EXPECT_NE(m_link.PortHandle(), HANDLE{NULL});
  ASSERT_TRUE(PumpMessagesUntil([&] { return m_boxes.Count() == 1; }, kDeliveryTimeoutMs));
  const std::string text = m_boxes.Texts().front();
  EXPECT_EQ(text.rfind("WARNING:  BuildCommDCB() Failed with the following error: \n", 0), 0u)
      << text;
  EXPECT_NE(text.find("\nPort: " + std::to_string(kBoardPort)), std::string::npos) << text;
}

// One WM_LINK_BYTE a byte: wParam the byte, lParam the port.
TEST_F(SerialLinkTest, QueuedBytesArriveInOrderThenMonitorSleeps) {
  ASSERT_TRUE(OpenAndMonitor());
  ASSERT_TRUE(m_board->Command(RawCommand(kMeasurementFrame)));
  ASSERT_TRUE(AwaitBytes(kMeasurementFrame.size()));
  const std::vector<Notification>& received = m_owner.Notifications();
  ASSERT_EQ(received.size(), kMeasurementFrame.size());
  for (std::size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(received[i].message, WM_LINK_BYTE) << "notification " << i;
    EXPECT_EQ(received[i].wParam, WPARAM{kMeasurementFrame[i]}) << "notification " << i;
    EXPECT_EQ(received[i].lParam, LPARAM{kBoardPort}) << "notification " << i;
  }
  const std::size_t delivered = received.size();

  const double cpu = IdleCpuPercent(kQuietSpellMs);
  std::printf("[ BENCHMARK] idle open port, CPU of the whole process over %lu ms: %.1f%% of one "
              "core\n", kQuietSpellMs, cpu);
  EXPECT_LT(cpu, kSpinningCpuPercent) << "the monitor spins while the line is idle";
  EXPECT_EQ(m_owner.Notifications().size(), delivered) << "nothing arrives on an idle line";
  ASSERT_TRUE(m_link.IsMonitorRunning());

  // Reads that ended empty on the quiet line are no fault: the next frame comes through.
  ASSERT_TRUE(m_board->Command(RawCommand(kMeasurementFrame)));
  ASSERT_TRUE(AwaitBytes(2 * kMeasurementFrame.size()));
  EXPECT_EQ(m_owner.Count(WM_LINK_FAULT), 0u);
}

// The monitor acts on the mask the port was opened with, not on the event
// that woke it: with EV_CTS in the mask, each wake-up for bytes tells of CTS
// too, time after time, with only the bytes the board sent and no spinning
// once the line is quiet.
TEST_F(SerialLinkTest, ConfiguredMaskIsNotifiedOnEveryWakeUp) {
  constexpr BYTE kRounds = 20;
  ASSERT_TRUE(m_link.Open(&m_owner, kBoardPort, 9600, 'N', 8, 1, EV_RXCHAR | EV_CTS, 1024));
  ASSERT_TRUE(m_link.StartMonitoring());
  PumpMessagesFor(kMonitorStartMs);
  std::vector<BYTE> sent;
  for (BYTE round = 1; round <= kRounds; ++round) {
    const std::vector<BYTE> bytes = {0x11, round};
    const std::size_t ctsBefore = m_owner.Count(WM_LINK_CTS);
    ASSERT_TRUE(m_board->Command(RawCommand(bytes)));
    sent.insert(sent.end(), bytes.begin(), bytes.end());
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return m_owner.Bytes().size() >= sent.size() && m_owner.Count(WM_LINK_CTS) > ctsBefore; },
        kDeliveryTimeoutMs)) << "round " << int{round};
  }
  EXPECT_EQ(m_owner.Bytes(), sent) << "only the bytes the board sent";
  const Notification& first = m_owner.Notifications().front();
  EXPECT_EQ(first.message, WM_LINK_BYTE) << "bytes are delivered before the other events";

  const std::size_t delivered = m_owner.Notifications().size();
  EXPECT_LT(IdleCpuPercent(1000), kSpinningCpuPercent) << "the monitor spins on a quiet line";
  EXPECT_EQ(m_owner.Notifications().size(), delivered) << "wake-ups on a quiet line";
}

// An owner slower than the line: the input queue never runs empty, yet the
// stop ends the monitor.
TEST_F(SerialLinkTest, StopEndsMonitorWhileBytesKeepArriving) {
  m_owner.SlowDownBytes(2);
  ASSERT_TRUE(OpenAndMonitor());
  ASSERT_TRUE(m_board->Command("rate 96"));
  ASSERT_TRUE(AwaitBytes(30));

  m_link.StopMonitoring();
  ASSERT_TRUE(AwaitMonitorEnd());
  EXPECT_EQ(m_link.PortHandle(), HANDLE{NULL});
  const std::size_t delivered = m_owner.Bytes().size();
  PumpMessagesFor(300);
  EXPECT_EQ(m_owner.Bytes().size(), delivered);
}

// What the bytes queued when the stop came are: the monitor hangs on the first
// byte while this thread takes no messages, the rest wait in the driver; more
// than one batch of them, all delivered before the monitor ends.
TEST_F(SerialLinkTest, StopDeliversWhatWasQueuedThenEnds) {
  ASSERT_TRUE(OpenAndMonitor());
  std::vector<BYTE> queued(200);
  for (std::size_t i = 0; i < queued.size(); ++i) queued[i] = static_cast<BYTE>(i);
  ASSERT_TRUE(m_board->Command(RawCommand(queued)));
  Sleep(500);
  m_link.StopMonitoring();
  ASSERT_TRUE(AwaitMonitorEnd());
  EXPECT_EQ(m_owner.Bytes(), queued);
}

// Under Wine the outstanding read that awaits input is the first to learn of
// it: its failure is the wait's, one WM_LINK_FAULT with the system's code and
// no warning box; the monitor then waits, without spinning or reporting more,
// until it is told to stop.
TEST_F(SerialLinkTest, UnpluggedBoardIsOneFaultThenMonitorAwaitsStop) {
  ASSERT_TRUE(OpenAndMonitor());
  ASSERT_TRUE(m_board->Command("unplug"));

  ASSERT_TRUE(PumpMessagesUntil([&] { return m_owner.Count(WM_LINK_FAULT) > 0; },
                                kDeliveryTimeoutMs));
  EXPECT_LT(IdleCpuPercent(1000), kSpinningCpuPercent) << "the monitor spins after the fault";
  ASSERT_EQ(m_owner.Notifications().size(), 1u) << "only the fault";
  const Notification fault = m_owner.Notifications().front();
  std::printf("unplugged: WM_LINK_FAULT with system error %u\n",
              static_cast<unsigned>(fault.wParam));
  EXPECT_EQ(fault.message, WM_LINK_FAULT);
  EXPECT_NE(fault.wParam, WPARAM{0});
  EXPECT_EQ(fault.lParam, LPARAM{kBoardPort});
  EXPECT_TRUE(m_link.IsMonitorRunning());

  m_link.StopMonitoring();
  ASSERT_TRUE(AwaitMonitorEnd());
  EXPECT_EQ(m_link.PortHandle(), HANDLE{NULL});
}

// A read for bytes the driver reported queued whose completion fails: the
// warning box, no byte for that read, and draining goes on with the rest.
TEST_F(SerialLinkTest, QueuedReadWhoseCompletionFailsIsShownAndDrainingGoesOn) {
  m_expectedBoxes = 1;
  ASSERT_TRUE(OpenAndMonitor());
  InjectedFaultsCleared cleared;
  injected::FailNextQueuedReadCompletion(m_link.PortHandle(), &m_link, sizeof m_link,
                                         ERROR_GEN_FAILURE);
  ASSERT_TRUE(m_board->Command("raw 01 02 03 04 05"));
  ASSERT_TRUE(AwaitBytes(4));
  PumpMessagesFor(200);
  EXPECT_EQ(m_owner.Bytes(), (std::vector<BYTE>{0x01, 0x03, 0x04, 0x05})) << "02 was lost";
  ASSERT_EQ(m_boxes.Count(), 1u);
  const std::string text = m_boxes.Texts().front();
  EXPECT_EQ(text.rfind("WARNING:  GetOverlappedResults() in ReadFile() Failed with the following "
                       "error: \n", 0), 0u) << text;
  EXPECT_EQ(m_owner.Count(WM_LINK_FAULT), 0u);

  ASSERT_TRUE(m_board->Command(RawCommand(kMeasurementFrame)));
  ASSERT_TRUE(AwaitBytes(4 + kMeasurementFrame.size()));
  EXPECT_TRUE(m_link.IsMonitorRunning());
}

// The monitor holds the port lock while it sends the fault of a failed read;
// the owner asking for a transmission from that handler must not wait for it.
// Only a running monitor transmits: without one the request is refused.
TEST_F(SerialLinkTest, TransmitRequestNeverWaitsForTheMonitor) {
  const BYTE request[] = {'p', 'i', 'n', 'g'};
  EXPECT_FALSE(CSerialLink().RequestTransmit(request, sizeof request)) << "never opened";
  ASSERT_TRUE(OpenPort());
  EXPECT_FALSE(m_link.RequestTransmit(request, sizeof request)) << "opened, not monitored";
  ASSERT_TRUE(m_link.StartMonitoring());
  PumpMessagesFor(kMonitorStartMs);

  InjectedFaultsCleared cleared;
  injected::FailNextQueuedRead(m_link.PortHandle(), &m_link, sizeof m_link, ERROR_GEN_FAILURE);
  bool requested = false;
  m_owner.OnFault([&] {
    Watchdog watchdog("a transmit request from the fault's handler", kHangLimitMs);
    m_link.RequestTransmit(request, sizeof request);
    requested = true;
  });
  ASSERT_TRUE(m_board->Command("raw 01 02 03"));
  ASSERT_TRUE(AwaitMonitorEnd()) << "a failed read ends the monitor";
  EXPECT_TRUE(requested);
  EXPECT_EQ(m_owner.Count(WM_LINK_FAULT), 1u);
  EXPECT_FALSE(m_link.RequestTransmit(request, sizeof request)) << "after the monitor's end";
}

// A driver that never ends a pending WaitCommEvent for an empty mask: the
// stop still closes the port and ends the monitor.
TEST_F(SerialLinkTest, StopEndsMonitorWhoseWaitIgnoresTheEmptyMask) {
  ASSERT_TRUE(m_link.Open(&m_owner, kBoardPort, 9600, 'N', 8, 1, EV_RXCHAR | EV_CTS, 1024));
  ASSERT_TRUE(m_link.StartMonitoring());
  PumpMessagesFor(kMonitorStartMs);
  InjectedFaultsCleared cleared;
  injected::IgnoreEmptyMask(m_link.PortHandle());
  Watchdog watchdog("stopping a monitor whose wait does not end", kHangLimitMs);
  m_link.StopMonitoring();
  ASSERT_TRUE(AwaitMonitorEnd());
  EXPECT_EQ(m_link.PortHandle(), HANDLE{NULL});
}

TEST_F(SerialLinkTest, SecondOpenStopsMonitorAndReopens) {
  ASSERT_TRUE(OpenAndMonitor());
  ASSERT_TRUE(m_board->Command("raw 01 02 03"));
  ASSERT_TRUE(AwaitBytes(3));

  ASSERT_TRUE(OpenPort());
  EXPECT_FALSE(m_link.IsMonitorRunning());
  ASSERT_TRUE(m_link.StartMonitoring());
  PumpMessagesFor(kMonitorStartMs);
  ASSERT_TRUE(m_board->Command("raw 04 05"));
  ASSERT_TRUE(AwaitBytes(5));
  EXPECT_EQ(m_owner.Bytes(), (std::vector<BYTE>{1, 2, 3, 4, 5}));
}

// The monitor blocks in SendMessageA until this thread takes messages; Open
// waiting for that monitor must let the notifications through.
TEST_F(SerialLinkTest, OpenCompletesWhileMonitorWaitsOnOwnerThread) {
  ASSERT_TRUE(OpenAndMonitor());
  ASSERT_TRUE(m_board->Command(RawCommand(kMeasurementFrame)));
  Sleep(500);  // takes no messages: the monitor now hangs on the first byte
  ASSERT_TRUE(m_owner.Bytes().empty());
  {
    Watchdog watchdog("Open while the monitor sends to its thread", kHangLimitMs);
    ASSERT_TRUE(OpenPort());
  }
  // It drains the queue before it sees the stop request.
  EXPECT_EQ(m_owner.Bytes(), kMeasurementFrame);
  EXPECT_FALSE(m_link.IsMonitorRunning());
}

TEST_F(SerialLinkTest, DestructionWaitsUntilMonitorHasClosedPort) {
  {
    Watchdog watchdog("destroying a link never opened", kHangLimitMs);
    CSerialLink neverOpened;
  }
  ASSERT_TRUE(m_board->Command("rate 96"));
  // Like the meter dialog, whose window is gone by then; or an owner that
  // still exists but is not taking messages.
  for (const bool ownerWindowGone : {true, false}) {
    RecordingOwner owner;
    auto link = std::make_unique<CSerialLink>();
    ASSERT_TRUE(OpenMeterPort(*link, &owner, kBoardPort));
    ASSERT_TRUE(link->StartMonitoring());
    PumpMessagesUntil([&] { return owner.Bytes().size() >= 10; }, kDeliveryTimeoutMs);
    if (ownerWindowGone) owner.DestroyOwnerWindow();
    Sleep(200);
    {
      Watchdog watchdog("destroying a monitored link", kHangLimitMs);
      link.reset();
    }
    // Opened without sharing: it opens again only once the monitor closed it.
    CSerialLink next;
    EXPECT_TRUE(OpenMeterPort(next, &owner, kBoardPort)) << "owner window gone: "
                                                         << ownerWindowGone;
  }
}

// A write goes on its own record, and the input wait outstanding meanwhile
// still delivers afterwards, time after time: the read that awaits input alone,
// and the WaitCommEvent that a mask with more than input waits with.
TEST_F(SerialLinkTest, TransmissionsEndWithTxDoneAndReceptionGoesOn) {
  const BYTE request[] = {'p', 'i', 'n', 'g'};
  for (const DWORD mask : {DWORD{EV_RXCHAR}, DWORD{EV_RXCHAR | EV_CTS}}) {
    SCOPED_TRACE(mask == EV_RXCHAR ? "input alone" : "input and CTS");
    RecordingOwner owner;
    CSerialLink link;
    ASSERT_TRUE(link.Open(&owner, kBoardPort, 9600, 'N', 8, 1, mask, 1024));
    ASSERT_TRUE(link.StartMonitoring());
    PumpMessagesFor(kMonitorStartMs);
    std::vector<BYTE> sent;
    for (BYTE round = 1; round <= 3; ++round) {
      ASSERT_TRUE(link.RequestTransmit(request, sizeof request));
      ASSERT_TRUE(PumpMessagesUntil([&] { return owner.Count(WM_LINK_TXDONE) == round; },
                                    kDeliveryTimeoutMs));
      const std::vector<BYTE> reply = {0xA0, round};
      ASSERT_TRUE(m_board->Command(RawCommand(reply)));
      sent.insert(sent.end(), reply.begin(), reply.end());
      ASSERT_TRUE(PumpMessagesUntil([&] { return owner.Bytes().size() >= sent.size(); },
                                    kDeliveryTimeoutMs)) << "round " << int{round};
    }
    EXPECT_EQ(owner.Bytes(), sent);
    EXPECT_LT(IdleCpuPercent(1000), kSpinningCpuPercent) << "the monitor spins after writes";
  }
}

}  // namespace
