#include "serial/serial_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/thread.h"
#include "framework/wnd.h"
#include "serial/link_messages.h"

namespace {

constexpr UINT kMonitorExitCode = 100;
constexpr std::size_t kTextSize = 50;
// At most this many queued bytes are taken with one read: one read a byte would
// cost a round of system calls for each of the up to 960 bytes a second.
constexpr DWORD kReadChunk = 64;
constexpr std::size_t kWarningSize = 200;
constexpr DWORD kTimeoutMs = 1000;
// How long a pending wait or read is given to end once it has been asked to.
constexpr DWORD kPendingEndMs = 500;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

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

// Codes with which WaitCommEvent has started a wait that will complete: pending,
// and Wine's race that completes a wait before its record is marked pending (996).
bool WaitWasStarted(DWORD error) {
  return error == ERROR_IO_PENDING || error == ERROR_IO_INCOMPLETE;
}

// 87 starts no wait (the mask is empty, or a wait is already outstanding, which
// the monitor never asks for) and is no fault of the port either.
bool WaitFailureIsFault(DWORD error) {
  return error != ERROR_INVALID_PARAMETER;
}

// Codes with which a read ends empty rather than failing: its time-out passed
// on a quiet line (Wine reports that as a failure), or a purge before a
// transmission, a stop or CancelIo ended it.
bool EndsReadEmpty(DWORD error) {
  return error == ERROR_TIMEOUT || error == ERROR_OPERATION_ABORTED;
}

// Waits a bounded time for an operation on record that was asked to end.
bool AwaitEnd(HANDLE port, OVERLAPPED& record) {
  if (WaitForSingleObject(record.hEvent, kPendingEndMs) != WAIT_OBJECT_0) return false;
  DWORD ignored = 0;
  GetOverlappedResult(port, &record, &ignored, FALSE);
  return true;
}

// Holds a critical section for the life of the guard.
class Locked {
public:
  explicit Locked(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
  ~Locked() { LeaveCriticalSection(&m_lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

private:
  CRITICAL_SECTION& m_lock;
};

// Waits for handle while handling the messages other threads send to this one,
// so that a monitor blocked in SendMessageA to this thread can go on and end.
void WaitLettingSentMessagesThrough(HANDLE handle) {
  while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE) ==
         WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

void FormatPortName(char (&name)[kTextSize], UINT portNumber) {
  // From 10 upwards only the device-namespace form names a COM port.
  std::snprintf(name, sizeof name, portNumber <= 9 ? "COM%u" : "\\\\.\\COM%u", portNumber);
}

}  // namespace

void ComposeWarning(char* buffer, std::size_t size, const char* callName,
                    const char* systemText, DWORD error, UINT portNumber) {
  char errorNumber[32];
  if (systemText == nullptr) {
    std::snprintf(errorNumber, sizeof errorNumber, "Error code %lu", error);
    systemText = errorNumber;
  }
  std::snprintf(buffer, size, "WARNING:  %s Failed with the following error: \n%s\nPort: %u\n",
                callName, systemText, portNumber);
}

CSerialLink::CSerialLink()
    : m_transmitLength(1),
      m_hPort(NULL),
      m_pMonitorThread(nullptr),
      m_running(0),
      m_hTransmitEvent(NULL),
      m_hStopEvent(NULL),
      m_waitSet(),
      m_overlapped(),
      m_timeouts(),
      m_dcb(),
      m_pOwner(nullptr),
      m_portNumber(0),
      m_pTransmitBuffer(nullptr),
      m_eventMask(0),
      m_transmitBufferSize(0),
      m_waitPending(false),
      m_readOverlapped(),
      m_firstByte(0),
      m_readPending(false),
      m_inputWaitFailed(false),
      m_eventWord(0),
      m_writeOverlapped(),
      m_hMonitorEnded(CreateEventA(NULL, TRUE, TRUE, NULL)) {
  m_dcb.DCBlength = sizeof m_dcb;
  m_writeOverlapped.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
  // Created once and deleted with the link: no thread can hold them then.
  InitializeCriticalSection(&m_portLock);
  InitializeCriticalSection(&m_transmitLock);
}

CSerialLink::~CSerialLink() {
  WaitForMonitorEnd();
  // A port opened but never monitored has nobody else to close it.
  ClosePort();
  for (HANDLE event : {m_hStopEvent, m_hTransmitEvent, m_overlapped.hEvent,
                       m_readOverlapped.hEvent, m_writeOverlapped.hEvent, m_hMonitorEnded}) {
    if (event != NULL) CloseHandle(event);
  }
  DeleteCriticalSection(&m_portLock);
  DeleteCriticalSection(&m_transmitLock);
  delete[] m_pTransmitBuffer;
}

BOOL CSerialLink::Open(CWnd* pOwner, UINT portNumber, int baud, char parity, int dataBits,
                       int stopBits, DWORD eventMask, DWORD transmitBufferSize) {
  WaitForMonitorEnd();
  ReplaceEvents();

  m_pOwner = pOwner;
  {
    Locked transmitLock(m_transmitLock);
    delete[] m_pTransmitBuffer;
    m_pTransmitBuffer = new BYTE[transmitBufferSize];
    m_transmitBufferSize = transmitBufferSize;
  }
  m_portNumber = portNumber;
  m_eventMask = eventMask;
  FillWaitSet();

  char portName[kTextSize];
  FormatPortName(portName, portNumber);
  char lineSettings[kTextSize];
  std::snprintf(lineSettings, sizeof lineSettings, "baud=%d parity=%c data=%d stop=%d", baud,
                parity, dataBits, stopBits);

  EnterCriticalSection(&m_portLock);
  ClosePort();
  const HANDLE port = CreateFileA(portName, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, NULL);
  if (port == INVALID_HANDLE_VALUE) {
    LeaveCriticalSection(&m_portLock);
    return FALSE;
  }
  m_hPort = port;
  if (const char* failedCall = Configure(lineSettings)) ReportFailure(failedCall);
  PurgeComm(m_hPort, kPurgeAll);
  LeaveCriticalSection(&m_portLock);
  return TRUE;
}

BOOL CSerialLink::StartMonitoring() {
  if (m_hPort == NULL || IsMonitorRunning()) return FALSE;
  // Raised before the thread exists, so that an Open or a destruction that
  // follows at once still waits for this monitor.
  ResetEvent(m_hMonitorEnded);
  m_running.store(1, std::memory_order_release);
  m_pMonitorThread = AfxBeginThread(MonitorThread, this);
  if (m_pMonitorThread == nullptr) {
    m_running.store(0, std::memory_order_release);
    SetEvent(m_hMonitorEnded);
    return FALSE;
  }
  return TRUE;
}

void CSerialLink::StopMonitoring() {
  SetEvent(m_hStopEvent);
}

BOOL CSerialLink::RequestTransmit(const BYTE* data, DWORD length) {
  // Only a monitor transmits, and only it sends WM_LINK_TXDONE.
  if (!IsMonitorRunning()) return FALSE;
  {
    // A lock of the buffer's own: the monitor holds the port lock while it
    // waits for the owner (a notification, a warning box), and the owner may
    // well ask for a transmission from its handler.
    Locked transmitLock(m_transmitLock);
    m_transmitLength = std::min(length, m_transmitBufferSize);
    std::memcpy(m_pTransmitBuffer, data, m_transmitLength);
  }
  SetEvent(m_hTransmitEvent);
  return TRUE;
}

void CSerialLink::ReportFailure(const char* callName) {
  const DWORD error = GetLastError();
  char* systemText = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, NULL, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&systemText), 0, NULL);
  char warning[kWarningSize];
  ComposeWarning(warning, sizeof warning, callName, length != 0 ? systemText : nullptr, error,
                 m_portNumber);
  MessageBoxA(NULL, warning, "Application Error", MB_OK | MB_ICONERROR);
  if (length != 0) LocalFree(systemText);
}

bool CSerialLink::IsMonitorRunning() const {
  return m_running.load(std::memory_order_acquire) != 0;
}

HANDLE CSerialLink::PortHandle() const {
  return m_hPort;
}

void CSerialLink::WaitForMonitorEnd() {
  while (IsMonitorRunning()) {
    SetEvent(m_hStopEvent);
    WaitLettingSentMessagesThrough(m_hMonitorEnded);
  }
  // The monitor sets the event just after clearing the flag; until then it
  // may still touch the link.
  WaitForSingleObject(m_hMonitorEnded, INFINITE);
}

void CSerialLink::ReplaceEvents() {
  for (HANDLE* event :
       {&m_overlapped.hEvent, &m_readOverlapped.hEvent, &m_hTransmitEvent, &m_hStopEvent}) {
    if (*event != NULL) CloseHandle(*event);
    *event = CreateEventA(NULL, TRUE, FALSE, NULL);
  }
}

// Only the event of the way the monitor waits is in the set: the drain's reads
// leave the read record's event signalled, which must not wake a monitor that
// waits with WaitCommEvent.
void CSerialLink::FillWaitSet() {
  m_waitSet[kStopIndex] = m_hStopEvent;
  m_waitSet[kPortIndex] = AwaitsInputWithRead() ? m_readOverlapped.hEvent : m_overlapped.hEvent;
  m_waitSet[kTransmitIndex] = m_hTransmitEvent;
}

// Other events than input need WaitCommEvent, which then tells of input too.
bool CSerialLink::AwaitsInputWithRead() const {
  return m_eventMask == EV_RXCHAR;
}

// Returns the name of the first configuration call that fails, or null.
const char* CSerialLink::Configure(const char* lineSettings) {
  m_timeouts = {kTimeoutMs, kTimeoutMs, kTimeoutMs, kTimeoutMs, kTimeoutMs};
  if (!SetCommTimeouts(m_hPort, &m_timeouts)) return "SetCommTimeouts()";
  if (!SetCommMask(m_hPort, m_eventMask)) return "SetCommMask()";
  if (!GetCommState(m_hPort, &m_dcb)) return "GetCommState()";
  m_dcb.EvtChar = 'q';
  m_dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!BuildCommDCBA(lineSettings, &m_dcb)) return "BuildCommDCB()";
  if (!SetCommState(m_hPort, &m_dcb)) return "SetCommState()";
  return nullptr;
}

void CSerialLink::Notify(UINT message, WPARAM wParam) const {
  // Asked afresh each time: once the owner's window is gone there is nobody to tell.
  const HWND owner = m_pOwner != nullptr ? m_pOwner->GetSafeHwnd() : NULL;
  if (owner != NULL) SendMessageA(owner, message, wParam, m_portNumber);
}

UINT CSerialLink::MonitorThread(LPVOID pParam) {
  CSerialLink* const pLink = static_cast<CSerialLink*>(pParam);
  DWORD errorWord = 0;
  COMSTAT comStat = {};
  if (pLink->m_hPort != NULL) PurgeComm(pLink->m_hPort, kPurgeAll);
  const bool awaitsInputWithRead = pLink->AwaitsInputWithRead();
  for (;;) {
    if (awaitsInputWithRead) {
      pLink->AwaitInput();
    } else {
      pLink->AwaitPortEvent(errorWord, comStat);
    }
    switch (WaitForMultipleObjects(kWaitSetSize, pLink->m_waitSet, FALSE, INFINITE)) {
      case WAIT_OBJECT_0 + kStopIndex:
        pLink->ClosePort();
        pLink->EndMonitor();
        break;
      case WAIT_OBJECT_0 + kPortIndex:
        if (awaitsInputWithRead) {
          pLink->TakeInput(comStat);
        } else {
          pLink->m_waitPending = false;
          pLink->HandlePortEvent(comStat);
        }
        break;
      case WAIT_OBJECT_0 + kTransmitIndex:
        TransmitPending(pLink);
        break;
      default:
        break;
    }
  }
}

// Leaves a one-byte read outstanding, unless one already is; it completes as
// the first byte arrives, or empty when the read time-out passes first.
// Measured under Wine, which starts a thread for every WaitCommEvent: a monitor
// that awaited input with WaitCommEvent grew by 6 MB in a 5-minute soak at the
// full line rate (9,232 to 15,208 KiB); awaiting it with this read, not at all.
// (Beside a WaitCommEvent the read would take the bytes before Wine's poll sees
// them, and the wait would never tell of them.)
// The read is the monitor's wait: when it cannot be issued, or (TakeInput)
// completes with a fault, the fault is reported as a failed WaitCommEvent is,
// and the monitor goes on to wait, normally for the stop its owner then asks
// for, without a read: on a vanished port another would only fail again.
void CSerialLink::AwaitInput() {
  if (m_readPending) return;
  if (m_inputWaitFailed) {
    m_inputWaitFailed = false;
    return;
  }
  DWORD count = 0;
  DWORD error = ERROR_SUCCESS;
  {
    Locked portLock(m_portLock);
    if (ReadFile(m_hPort, &m_firstByte, 1, &count, &m_readOverlapped)) {
      SetEvent(m_readOverlapped.hEvent);  // done at once: collected like a completion
    } else {
      error = GetLastError();
    }
  }
  if (error == ERROR_SUCCESS || error == ERROR_IO_PENDING) {
    m_readPending = true;
    return;
  }
  ReportFailedInputWait(error);
  // Nothing will complete on the read's event now; signalled it would bring
  // the monitor straight back here.
  ResetEvent(m_readOverlapped.hEvent);
}

// Collects the outstanding read and delivers its byte with the rest of the
// input queue. A read ended empty (its time-out, a purge, CancelIo) goes on to
// the queue as well; one that failed is the wait's failure.
void CSerialLink::TakeInput(COMSTAT& comStat) {
  m_readPending = false;
  DWORD count = 0;
  DWORD error = ERROR_SUCCESS;
  {
    Locked portLock(m_portLock);
    if (!GetOverlappedResult(m_hPort, &m_readOverlapped, &count, TRUE)) {
      error = GetLastError();
      count = 0;
    }
  }
  if (error == ERROR_SUCCESS || EndsReadEmpty(error)) {
    DrainInput(this, comStat, count);
    return;
  }
  ResetEvent(m_readOverlapped.hEvent);
  ReportFailedInputWait(error);
  m_inputWaitFailed = true;
}

// Like a failed WaitCommEvent: the owner hears of it, without the port lock.
void CSerialLink::ReportFailedInputWait(DWORD error) {
  if (!EndsReadEmpty(error)) Notify(WM_LINK_FAULT, error);
}

// Starts waiting for the port's next event; returns once the wait is
// outstanding, has failed, or has found bytes queued.
void CSerialLink::AwaitPortEvent(DWORD& errorWord, COMSTAT& comStat) {
  // A wait still outstanding after a transmission is left to complete: asking
  // again fails with 87 and, under Wine, signals the port event and disturbs
  // the record the first wait completes into, so the monitor would spin.
  if (m_waitPending) return;
  while (WaitCommEvent(m_hPort, &m_eventWord, &m_overlapped)) {
    if (!ClearCommError(m_hPort, &errorWord, &comStat)) {
      // The port no longer answers (unplugged): end as after a failed read.
      Notify(WM_LINK_FAULT, GetLastError());
      ClosePort();
      EndMonitor();
    }
    if (comStat.cbInQue != 0) return;
  }
  const DWORD error = GetLastError();
  if (WaitWasStarted(error)) {
    m_waitPending = true;
    return;
  }
  if (WaitFailureIsFault(error)) Notify(WM_LINK_FAULT, error);
  // Nothing will complete on the port event now; left signalled it would
  // bring the monitor straight back here, round and round.
  ResetEvent(m_overlapped.hEvent);
}

// Acts on the port's configured event mask, not on the event that occurred.
void CSerialLink::HandlePortEvent(COMSTAT& comStat) {
  DWORD mask = 0;
  GetCommMask(m_hPort, &mask);
  if (mask & EV_RXCHAR) DrainInput(this, comStat, 0);
  for (const EventNotification& notification : kEventNotifications) {
    if (mask & notification.eventBit) Notify(notification.message, 0);
  }
}

// Delivers the input queue byte by byte, after the alreadyRead (0 or 1) byte
// that the outstanding read took; the bytes are read a batch at a time, a batch
// being what the driver holds when asked. A stop request is looked at between
// batches: the batch in hand and what the driver holds at that moment are still
// delivered, and nothing that comes later, so a line that outpaces the owner
// cannot keep the monitor from ending.
void CSerialLink::DrainInput(CSerialLink* pLink, COMSTAT comStat, DWORD alreadyRead) {
  pLink->DeliverBytes(&pLink->m_firstByte, alreadyRead);
  BYTE received[kReadChunk];
  DWORD errorWord = 0;
  bool stopping = false;
  DWORD leftAfterStop = 0;
  for (;;) {
    DWORD queued = pLink->QueuedBytes(errorWord, comStat);
    if (!stopping && pLink->StopRequested()) {
      stopping = true;
      leftAfterStop = queued;
    }
    if (stopping) queued = std::min(queued, leftAfterStop);
    if (queued == 0) return;
    const DWORD count = pLink->ReadQueued(received, std::min(queued, kReadChunk));
    if (stopping) leftAfterStop -= count;
    pLink->DeliverBytes(received, count);
  }
}

// One notification a byte, sent without the lock: the owner may take its time
// over each.
void CSerialLink::DeliverBytes(const BYTE* bytes, DWORD count) const {
  for (DWORD i = 0; i < count; ++i) Notify(WM_LINK_BYTE, bytes[i]);
}

bool CSerialLink::StopRequested() const {
  return WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0;
}

void CSerialLink::TransmitPending(CSerialLink* pLink) {
  ResetEvent(pLink->m_hTransmitEvent);
  {
    Locked portLock(pLink->m_portLock);
    OVERLAPPED& overlapped = pLink->m_writeOverlapped;
    overlapped.Offset = 0;
    overlapped.OffsetHigh = 0;
    PurgeComm(pLink->m_hPort, kPurgeAll);
    if (!pLink->WriteTransmitBuffer()) pLink->ReportFailure("WriteFile()");
  }
  pLink->Notify(WM_LINK_TXDONE, 0);
}

// Writes the transmit buffer and waits for a pending write to complete; FALSE
// when the write fails outright, with the thread's last error telling why.
// The buffer's lock is held only while the write uses the buffer, never while
// the owner is waited for.
bool CSerialLink::WriteTransmitBuffer() {
  DWORD written = 0;
  DWORD error = ERROR_SUCCESS;
  {
    Locked transmitLock(m_transmitLock);
    if (!WriteFile(m_hPort, m_pTransmitBuffer, m_transmitLength, &written, &m_writeOverlapped)) {
      error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        GetOverlappedResult(m_hPort, &m_writeOverlapped, &written, TRUE);
        error = ERROR_SUCCESS;
      }
    }
  }
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

// The number of bytes in the driver's input queue. A port that no longer
// answers (unplugged) is reported and ends the monitor, like a failed read.
DWORD CSerialLink::QueuedBytes(DWORD& errorWord, COMSTAT& comStat) {
  EnterCriticalSection(&m_portLock);
  if (!ClearCommError(m_hPort, &errorWord, &comStat)) FailUnderLock(GetLastError());
  LeaveCriticalSection(&m_portLock);
  return comStat.cbInQue;
}

// Reads up to count bytes that the driver holds, under the port lock; the
// number delivered, 0 when the read could not be completed.
DWORD CSerialLink::ReadQueued(BYTE* buffer, DWORD wanted) {
  DWORD count = 0;
  EnterCriticalSection(&m_portLock);
  if (!ReadFile(m_hPort, buffer, wanted, &count, &m_readOverlapped)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) FailUnderLock(error);
    if (!GetOverlappedResult(m_hPort, &m_readOverlapped, &count, TRUE)) {
      ReportFailedQueuedRead(GetLastError());
      count = 0;
    }
  }
  LeaveCriticalSection(&m_portLock);
  return count;
}

// Entered with the port lock held, for a read of queued bytes whose completion
// failed. A read ended by a purge or a stop is no failure to show: the box
// would hold a closing program behind it. A port that vanished while the read
// was pending (Wine completes it with 109) is the fault that the next look at
// the queue meets: one WM_LINK_FAULT, not a warning box before it.
void CSerialLink::ReportFailedQueuedRead(DWORD error) {
  if (EndsReadEmpty(error) || StopRequested()) return;
  DWORD errorWord = 0;
  COMSTAT comStat = {};
  if (!ClearCommError(m_hPort, &errorWord, &comStat)) FailUnderLock(GetLastError());
  SetLastError(error);
  ReportFailure("GetOverlappedResults() in ReadFile()");
}

// Entered with the port lock held; reports the fault, closes the port and ends
// the monitor thread without returning.
void CSerialLink::FailUnderLock(DWORD error) {
  Notify(WM_LINK_FAULT, error);
  ClosePort();
  LeaveCriticalSection(&m_portLock);
  EndMonitor();
}

// Ends an outstanding wait before the port closes: closing alone lets the
// system complete it a moment later, into a link that may be gone by then.
// An empty event mask completes the wait at once (CancelIo does not, under
// Wine); a driver that ignores it is given CancelIo. Each is waited for a
// bounded time, so that such a driver cannot hold Open or the destructor for
// ever: what it still leaves pending, the closing of the handle ends.
void CSerialLink::FinishPendingWait() {
  if (!m_waitPending) return;
  SetCommMask(m_hPort, 0);
  if (!AwaitEnd(m_hPort, m_overlapped)) {
    CancelIo(m_hPort);
    AwaitEnd(m_hPort, m_overlapped);
  }
  m_waitPending = false;
}

// The same for the outstanding read, which writes into the link when it completes.
void CSerialLink::FinishPendingRead() {
  if (!m_readPending) return;
  CancelIo(m_hPort);
  AwaitEnd(m_hPort, m_readOverlapped);
  m_readPending = false;
}

void CSerialLink::ClosePort() {
  if (m_hPort == NULL) return;
  FinishPendingWait();
  FinishPendingRead();
  CloseHandle(m_hPort);
  m_hPort = NULL;
}

// Ends the monitor thread. The running flag goes last but one: the GUI thread
// may reuse the link once it reads it clear, and the event it waits on is
// taken beforehand, so nothing of the link is touched after that.
void CSerialLink::EndMonitor() {
  const HANDLE ended = m_hMonitorEnded;
  m_running.store(0, std::memory_order_release);
  SetEvent(ended);
  AfxEndThread(kMonitorExitCode);
}
