#include "serial/port_monitor.h"

#include <algorithm>

#include "serial/link_messages.h"
#include "serial/locked.h"
#include "serial/serial_link.h"

namespace {

// At most this many queued bytes are taken with one read.
constexpr DWORD kReadChunk = 64;
// How long a pending wait or read is given to end once it has been asked to.
constexpr DWORD kPendingEndMs = 500;

// Positions in the wait set: when several events are signalled at once the
// lowest wins, so a stop request comes before port events and transmissions.
enum WaitIndex : DWORD { kStopIndex, kPortIndex, kTransmitIndex, kWaitSetSize };

// The port events that are only passed on, in the order they are handled.
struct EventNotification {
  DWORD eventBit;
  UINT message;
};
constexpr EventNotification kEventNotifications[] = {
    {EV_CTS, WM_LINK_CTS},   {EV_BREAK, WM_LINK_BREAK},   {EV_ERR, WM_LINK_ERR},
    {EV_RING, WM_LINK_RING}, {EV_RXFLAG, WM_LINK_RXFLAG},
};

OVERLAPPED RecordWithEvent() {
  OVERLAPPED record = {};
  record.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
  return record;
}

// Waits a bounded time for an operation on record that was asked to end.
bool AwaitEnd(HANDLE port, OVERLAPPED& record) {
  if (WaitForSingleObject(record.hEvent, kPendingEndMs) != WAIT_OBJECT_0) return false;
  DWORD ignored = 0;
  GetOverlappedResult(port, &record, &ignored, FALSE);
  return true;
}

}  // namespace

// What the code of a failed call of the run means.
enum class PortMonitor::Failure {
  // The operation goes on and completes later.
  kStarted,
  // A read ended without bytes: its time-out passed on a quiet line (Wine
  // reports that as a failure), or a purge, the stop or CancelIo ended it.
  kEmpty,
  // A wait refused without starting, and no fault of the port: the mask is
  // empty, or a wait is already outstanding, which the run never asks for.
  kIgnored,
  // The port's fault: the owner hears of it.
  kFault,
};

PortMonitor::Failure PortMonitor::Classify(Call call, DWORD error) {
  if (error == ERROR_IO_PENDING) return Failure::kStarted;
  if (call == Call::kRead) {
    const bool empty = error == ERROR_TIMEOUT || error == ERROR_OPERATION_ABORTED;
    return empty ? Failure::kEmpty : Failure::kFault;
  }
  // Wine's race completes a wait before its record is marked pending (996).
  if (error == ERROR_IO_INCOMPLETE) return Failure::kStarted;
  return error == ERROR_INVALID_PARAMETER ? Failure::kIgnored : Failure::kFault;
}

// How the run awaits input. Each round Await has a wait outstanding, unless
// it failed; the run sleeps on Signal() beside the stop and transmit events,
// and Take collects what woke it. Finish ends an outstanding wait before the
// port closes.
class PortMonitor::InputWait {
public:
  virtual ~InputWait() = default;
  virtual HANDLE Signal() const = 0;
  virtual Step Await() = 0;
  virtual Step Take() = 0;
  virtual void Finish() = 0;
};

// Input alone: a one-byte read into the first byte, left outstanding on the
// read record; it completes as the first byte arrives, or empty when the read
// time-out passes first. (Beside a WaitCommEvent the read would take the bytes
// before Wine's poll sees them, and the wait would never tell of them.)
class PortMonitor::ReadWait final : public PortMonitor::InputWait {
public:
  explicit ReadWait(PortMonitor& monitor) : m_monitor(monitor) {}

  HANDLE Signal() const override { return m_monitor.m_readRecord.hEvent; }

  // After a read that failed, one round goes without: the run waits for the
  // stop its owner then normally asks for, since on a vanished port another
  // read would only fail again.
  Step Await() override {
    if (m_pending) return Step::kContinue;
    if (m_failed) {
      m_failed = false;
      return Step::kContinue;
    }
    DWORD count = 0;
    DWORD error = ERROR_SUCCESS;
    {
      Locked portLock(m_monitor.PortLock());
      if (ReadFile(m_monitor.Port(), &m_monitor.m_firstByte, 1, &count,
                   &m_monitor.m_readRecord)) {
        SetEvent(Signal());  // done at once: collected like a completion
      } else {
        error = GetLastError();
      }
    }
    m_pending = error == ERROR_SUCCESS || m_monitor.WaitStarted(Call::kRead, error, Signal());
    return Step::kContinue;
  }

  // Delivers the read's byte with the rest of the input queue; a read that
  // ended empty goes on to the queue as well.
  Step Take() override {
    m_pending = false;
    DWORD count = 0;
    DWORD error = ERROR_SUCCESS;
    {
      Locked portLock(m_monitor.PortLock());
      if (!GetOverlappedResult(m_monitor.Port(), &m_monitor.m_readRecord, &count, TRUE)) {
        error = GetLastError();
        count = 0;
      }
    }
    if (error == ERROR_SUCCESS || Classify(Call::kRead, error) == Failure::kEmpty) {
      return m_monitor.DrainQueue(count);
    }
    m_monitor.WaitFailed(Call::kRead, error, Signal());
    m_failed = true;
    return Step::kContinue;
  }

  // The read writes into the run when it completes.
  void Finish() override {
    if (!m_pending) return;
    CancelIo(m_monitor.Port());
    AwaitEnd(m_monitor.Port(), m_monitor.m_readRecord);
    m_pending = false;
  }

private:
  PortMonitor& m_monitor;
  bool m_pending = false;
  bool m_failed = false;
};

// Other events than input: WaitCommEvent, which then tells of input too.
class PortMonitor::CommEventWait final : public PortMonitor::InputWait {
public:
  explicit CommEventWait(PortMonitor& monitor)
      : m_monitor(monitor), m_record(RecordWithEvent()) {}
  ~CommEventWait() override { CloseHandle(m_record.hEvent); }

  HANDLE Signal() const override { return m_record.hEvent; }

  // Returns once the wait is outstanding, has failed, or has found bytes queued.
  Step Await() override {
    // A wait still outstanding after a transmission is left to complete: asking
    // again fails with 87 and, under Wine, signals the port event and disturbs
    // the record the first wait completes into, so the monitor would spin.
    if (m_pending) return Step::kContinue;
    while (WaitCommEvent(m_monitor.Port(), &m_eventWord, &m_record)) {
      // The port no longer answers (unplugged): the run ends as after a failed read.
      if (!ClearCommError(m_monitor.Port(), &m_monitor.m_errorWord, &m_monitor.m_comStat)) {
        return m_monitor.LosePort(GetLastError());
      }
      if (m_monitor.m_comStat.cbInQue != 0) return Step::kContinue;
    }
    m_pending = m_monitor.WaitStarted(Call::kWaitCommEvent, GetLastError(), Signal());
    return Step::kContinue;
  }

  // Acts on the port's configured event mask, not on the event that occurred.
  Step Take() override {
    m_pending = false;
    DWORD mask = 0;
    GetCommMask(m_monitor.Port(), &mask);
    if ((mask & EV_RXCHAR) && m_monitor.DrainQueue(0) == Step::kEnd) return Step::kEnd;
    for (const EventNotification& notification : kEventNotifications) {
      if (mask & notification.eventBit) m_monitor.Notify(notification.message, 0);
    }
    return Step::kContinue;
  }

  // An empty event mask completes the wait at once (CancelIo does not, under
  // Wine); a driver that ignores it is given CancelIo.
  void Finish() override {
    if (!m_pending) return;
    SetCommMask(m_monitor.Port(), 0);
    if (!AwaitEnd(m_monitor.Port(), m_record)) {
      CancelIo(m_monitor.Port());
      AwaitEnd(m_monitor.Port(), m_record);
    }
    m_pending = false;
  }

private:
  PortMonitor& m_monitor;
  OVERLAPPED m_record;
  // Filled by WaitCommEvent as the wait completes, which may be long after
  // Await has returned: kept with the run, like the record.
  DWORD m_eventWord = 0;
  bool m_pending = false;
};

PortMonitor::PortMonitor(CSerialLink& link)
    : m_link(link),
      m_readRecord(RecordWithEvent()),
      m_firstByte(0),
      m_writeRecord(RecordWithEvent()),
      m_errorWord(0),
      m_comStat(),
      m_wait(ChooseInputWait()),
      // Only the signal of the run's way of waiting is in the set: the drain's
      // reads leave the read record's event signalled, which must not wake a run
      // that waits with WaitCommEvent.
      m_waitSet{link.m_hStopEvent, m_wait->Signal(), link.m_hTransmitEvent} {}

PortMonitor::~PortMonitor() {
  CloseHandle(m_readRecord.hEvent);
  CloseHandle(m_writeRecord.hEvent);
}

std::unique_ptr<PortMonitor::InputWait> PortMonitor::ChooseInputWait() {
  if (m_link.m_eventMask == EV_RXCHAR) return std::make_unique<ReadWait>(*this);
  return std::make_unique<CommEventWait>(*this);
}

HANDLE PortMonitor::Port() const {
  return m_link.m_hPort;
}

CRITICAL_SECTION& PortMonitor::PortLock() const {
  return m_link.m_portLock;
}

void PortMonitor::Notify(UINT message, WPARAM wParam) const {
  m_link.Notify(message, wParam);
}

void PortMonitor::Run() {
  if (Port() != NULL) PurgeComm(Port(), kPurgeAll);
  while (Round() == Step::kContinue) {
  }
}

Step PortMonitor::Round() {
  if (m_wait->Await() == Step::kEnd) return Step::kEnd;
  switch (WaitForMultipleObjects(kWaitSetSize, m_waitSet, FALSE, INFINITE)) {
    case WAIT_OBJECT_0 + kStopIndex:
      ClosePort();
      return Step::kEnd;
    case WAIT_OBJECT_0 + kPortIndex:
      return m_wait->Take();
    case WAIT_OBJECT_0 + kTransmitIndex:
      CSerialLink::TransmitPending(&m_link);
      return Step::kContinue;
    default:
      return Step::kContinue;
  }
}

// The link's DrainInput with the run's COMSTAT. A drain that lost the port has
// closed it, and the run ends.
Step PortMonitor::DrainQueue(DWORD alreadyRead) {
  CSerialLink::DrainInput(&m_link, m_comStat, alreadyRead);
  return Port() != NULL ? Step::kContinue : Step::kEnd;
}

// The bytes are read a batch at a time, a batch being what the driver holds
// when asked; after the stop, only what it held at that moment.
void PortMonitor::DrainInput(COMSTAT comStat, DWORD alreadyRead) {
  DeliverBytes(&m_firstByte, alreadyRead);
  BYTE received[kReadChunk];
  DWORD errorWord = 0;
  bool stopping = false;
  DWORD leftAfterStop = 0;
  for (;;) {
    if (QueuedBytes(errorWord, comStat) == Step::kEnd) return;
    DWORD queued = comStat.cbInQue;
    if (!stopping && StopRequested()) {
      stopping = true;
      leftAfterStop = queued;
    }
    if (stopping) queued = std::min(queued, leftAfterStop);
    if (queued == 0) return;
    DWORD count = 0;
    if (ReadQueued(received, std::min(queued, kReadChunk), count) == Step::kEnd) return;
    if (stopping) leftAfterStop -= count;
    DeliverBytes(received, count);
  }
}

// Fills comStat with the driver's input queue, under the port lock.
Step PortMonitor::QueuedBytes(DWORD& errorWord, COMSTAT& comStat) {
  Locked portLock(PortLock());
  if (!ClearCommError(Port(), &errorWord, &comStat)) return LosePort(GetLastError());
  return Step::kContinue;
}

// Reads up to wanted bytes that the driver holds, under the port lock; count is
// what the read delivered, 0 when its completion failed.
Step PortMonitor::ReadQueued(BYTE* buffer, DWORD wanted, DWORD& count) {
  count = 0;
  Locked portLock(PortLock());
  if (ReadFile(Port(), buffer, wanted, &count, &m_readRecord)) return Step::kContinue;
  const DWORD error = GetLastError();
  if (Classify(Call::kRead, error) != Failure::kStarted) return LosePort(error);
  if (GetOverlappedResult(Port(), &m_readRecord, &count, TRUE)) return Step::kContinue;
  count = 0;
  return QueuedReadFailed(GetLastError());
}

// Under the port lock, a read of queued bytes whose completion failed. One that
// ended empty, or came with the stop, is no failure to show: the box would hold
// a closing program behind it. A port that vanished while the read was pending
// (Wine completes it with 109) is lost: one WM_LINK_FAULT, not a warning box
// before it.
Step PortMonitor::QueuedReadFailed(DWORD error) {
  if (Classify(Call::kRead, error) == Failure::kEmpty || StopRequested()) return Step::kContinue;
  DWORD errorWord = 0;
  COMSTAT comStat = {};
  if (!ClearCommError(Port(), &errorWord, &comStat)) return LosePort(GetLastError());
  SetLastError(error);
  m_link.ReportFailure("GetOverlappedResults() in ReadFile()");
  return Step::kContinue;
}

// One notification a byte, sent without the lock: the owner may take its time
// over each.
void PortMonitor::DeliverBytes(const BYTE* bytes, DWORD count) const {
  for (DWORD i = 0; i < count; ++i) Notify(WM_LINK_BYTE, bytes[i]);
}

bool PortMonitor::StopRequested() const {
  return WaitForSingleObject(m_link.m_hStopEvent, 0) == WAIT_OBJECT_0;
}

// WM_LINK_TXDONE follows whatever the write's outcome.
void PortMonitor::TransmitPending() {
  ResetEvent(m_link.m_hTransmitEvent);
  {
    Locked portLock(PortLock());
    m_writeRecord.Offset = 0;
    m_writeRecord.OffsetHigh = 0;
    PurgeComm(Port(), kPurgeAll);
    if (!WriteTransmitBuffer()) m_link.ReportFailure("WriteFile()");
  }
  Notify(WM_LINK_TXDONE, 0);
}

// Writes the transmit buffer and waits for a pending write to complete; false
// when the write fails outright, with the thread's last error telling why.
// The buffer's lock is held only while the write uses the buffer, never while
// the owner is waited for.
bool PortMonitor::WriteTransmitBuffer() {
  DWORD written = 0;
  DWORD error = ERROR_SUCCESS;
  {
    Locked transmitLock(m_link.m_transmitLock);
    if (!WriteFile(Port(), m_link.m_pTransmitBuffer, m_link.m_transmitLength, &written,
                   &m_writeRecord)) {
      error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        GetOverlappedResult(Port(), &m_writeRecord, &written, TRUE);
        error = ERROR_SUCCESS;
      }
    }
  }
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

// Whether the call that was to start a wait, failing with error, has started
// it all the same; one that has not is the wait's failure.
bool PortMonitor::WaitStarted(Call call, DWORD error, HANDLE signal) const {
  if (Classify(call, error) == Failure::kStarted) return true;
  WaitFailed(call, error, signal);
  return false;
}

// A wait that failed to start or to complete: the owner hears of it, without
// the port lock, unless it was refused with 87. Nothing will complete on the
// wait's signal now; left signalled it would bring the run straight back,
// round and round.
void PortMonitor::WaitFailed(Call call, DWORD error, HANDLE signal) const {
  const Failure failure = Classify(call, error);
  if (failure != Failure::kEmpty && failure != Failure::kIgnored) Notify(WM_LINK_FAULT, error);
  ResetEvent(signal);
}

// The port no longer answers (unplugged): the owner hears of it, the port
// closes, and the run ends; under the port lock where the failed call held it.
Step PortMonitor::LosePort(DWORD error) {
  Notify(WM_LINK_FAULT, error);
  ClosePort();
  return Step::kEnd;
}

void PortMonitor::ClosePort() {
  m_wait->Finish();
  m_link.ClosePort();
}
