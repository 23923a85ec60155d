#include "serial/serial_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/thread.h"
#include "framework/wnd.h"
#include "serial/locked.h"

namespace {

constexpr UINT kMonitorExitCode = 100;
constexpr std::size_t kTextSize = 50;
constexpr std::size_t kWarningSize = 200;
constexpr DWORD kTimeoutMs = 1000;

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
      m_timeouts(),
      m_dcb(),
      m_pOwner(nullptr),
      m_portNumber(0),
      m_pTransmitBuffer(nullptr),
      m_eventMask(0),
      m_transmitBufferSize(0),
      m_hMonitorEnded(CreateEventA(NULL, TRUE, TRUE, NULL)) {
  m_dcb.DCBlength = sizeof m_dcb;
  // Created once and deleted with the link: no thread can hold them then.
  InitializeCriticalSection(&m_portLock);
  InitializeCriticalSection(&m_transmitLock);
}

CSerialLink::~CSerialLink() {
  WaitForMonitorEnd();
  // A port opened but never monitored has nobody else to close it.
  ClosePort();
  for (HANDLE event : {m_hStopEvent, m_hTransmitEvent, m_hMonitorEnded}) {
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

  char portName[kTextSize];
  FormatPortName(portName, portNumber);
  char lineSettings[kTextSize];
  std::snprintf(lineSettings, sizeof lineSettings, "baud=%d parity=%c data=%d stop=%d", baud,
                parity, dataBits, stopBits);

  Locked portLock(m_portLock);
  ClosePort();
  const HANDLE port = CreateFileA(portName, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, NULL);
  if (port == INVALID_HANDLE_VALUE) return FALSE;
  m_hPort = port;
  if (const char* failedCall = Configure(lineSettings)) ReportFailure(failedCall);
  PurgeComm(m_hPort, kPurgeAll);
  return TRUE;
}

BOOL CSerialLink::StartMonitoring() {
  if (m_hPort == NULL || IsMonitorRunning()) return FALSE;
  m_monitor.emplace(*this);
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
  for (HANDLE* event : {&m_hTransmitEvent, &m_hStopEvent}) {
    if (*event != NULL) CloseHandle(*event);
    *event = CreateEventA(NULL, TRUE, FALSE, NULL);
  }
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

// The thread's one end. The running flag goes last but one: the GUI thread may
// reuse the link once it reads it clear, and the event it waits on is taken
// beforehand, so nothing of the link is touched after that.
UINT CSerialLink::MonitorThread(LPVOID pParam) {
  CSerialLink* const pLink = static_cast<CSerialLink*>(pParam);
  pLink->m_monitor->Run();
  const HANDLE ended = pLink->m_hMonitorEnded;
  pLink->m_running.store(0, std::memory_order_release);
  SetEvent(ended);
  AfxEndThread(kMonitorExitCode);
}

void CSerialLink::DrainInput(CSerialLink* pLink, COMSTAT comStat, DWORD alreadyRead) {
  pLink->m_monitor->DrainInput(comStat, alreadyRead);
}

void CSerialLink::TransmitPending(CSerialLink* pLink) {
  pLink->m_monitor->TransmitPending();
}

// A run ends the I/O it left pending before it closes the port here; on the
// GUI thread (Open, the destructor) a port still open has had no run.
void CSerialLink::ClosePort() {
  if (m_hPort == NULL) return;
  CloseHandle(m_hPort);
  m_hPort = NULL;
}
