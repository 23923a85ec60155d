// CSerialLink: one COM port, opened for overlapped I/O and watched by a monitor
// thread that hands every received byte and every fault to an owner window
// (see link_messages.h).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>

class CWnd;
class CWinThread;

// Composes the text of the link's warning box into buffer, cut to fit size.
// systemText is the system's description of error, or null when it has none,
// in which case the error number stands in its place.
void ComposeWarning(char* buffer, std::size_t size, const char* callName,
                    const char* systemText, DWORD error, UINT portNumber);

class CSerialLink {
public:
  CSerialLink();
  virtual ~CSerialLink();

  CSerialLink(const CSerialLink&) = delete;
  CSerialLink& operator=(const CSerialLink&) = delete;

  // Operations (GUI thread)

  // Opens and configures COM<portNumber>, stopping a running monitor first.
  // FALSE only when the port cannot be opened; a failing configuration call
  // is shown in the warning box and the port stays open.
  BOOL Open(CWnd* pOwner, UINT portNumber, int baud, char parity, int dataBits,
            int stopBits, DWORD eventMask, DWORD transmitBufferSize);
  BOOL StartMonitoring();
  // Asks the monitor to close the port and end; returns at once.
  void StopMonitoring();
  // Copies up to the transmit buffer's size of data and asks the monitor to
  // write it; WM_LINK_TXDONE follows. FALSE when no monitor runs.
  BOOL RequestTransmit(const BYTE* data, DWORD length);

  // Shows the warning box for a failed call on the calling thread, with the
  // system's text for the thread's last error.
  void ReportFailure(const char* callName);

  // Attributes (for observers such as tests)
  bool IsMonitorRunning() const;
  // The open port, or null; the monitor closes it as it ends, so read it
  // while no monitor runs.
  HANDLE PortHandle() const;

private:
  static UINT MonitorThread(LPVOID pParam);
  static void DrainInput(CSerialLink* pLink, COMSTAT comStat, DWORD alreadyRead);
  static void TransmitPending(CSerialLink* pLink);

  void WaitForMonitorEnd();
  void ReplaceEvents();
  void FillWaitSet();
  bool AwaitsInputWithRead() const;
  const char* Configure(const char* lineSettings);
  void Notify(UINT message, WPARAM wParam) const;

  // Monitor thread steps
  void AwaitInput();
  void TakeInput(COMSTAT& comStat);
  void ReportFailedInputWait(DWORD error);
  void AwaitPortEvent(DWORD& errorWord, COMSTAT& comStat);
  void HandlePortEvent(COMSTAT& comStat);
  void DeliverBytes(const BYTE* bytes, DWORD count) const;
  void ClosePort();
  void FinishPendingWait();
  void FinishPendingRead();
  DWORD QueuedBytes(DWORD& errorWord, COMSTAT& comStat);
  bool StopRequested() const;
  DWORD ReadQueued(BYTE* buffer, DWORD wanted);
  void ReportFailedQueuedRead(DWORD error);
  bool WriteTransmitBuffer();
  [[noreturn]] void FailUnderLock(DWORD error);
  [[noreturn]] void EndMonitor();

  DWORD m_transmitLength;
  HANDLE m_hPort;
  CWinThread* m_pMonitorThread;
  CRITICAL_SECTION m_portLock;
  // Guards the transmit buffer and length (see RequestTransmit).
  CRITICAL_SECTION m_transmitLock;
  std::atomic<LONG> m_running;
  HANDLE m_hTransmitEvent;
  HANDLE m_hStopEvent;
  // [0] stop, [1] the port's signal (the outstanding read's event when input
  // alone is awaited, else the port event of WaitCommEvent), [2] transmit request.
  HANDLE m_waitSet[3];
  // The record of WaitCommEvent, used when the mask asks for more than input.
  OVERLAPPED m_overlapped;
  COMMTIMEOUTS m_timeouts;
  DCB m_dcb;
  CWnd* m_pOwner;
  UINT m_portNumber;
  BYTE* m_pTransmitBuffer;
  DWORD m_eventMask;
  DWORD m_transmitBufferSize;

  // Whether a WaitCommEvent was started on m_overlapped and has not been
  // collected (monitor thread only).
  bool m_waitPending;
  // When the mask asks for input alone, it is awaited with a one-byte read into
  // m_firstByte, left outstanding on a record of its own, which the reads that
  // drain the queue use in either way of waiting (monitor thread only).
  OVERLAPPED m_readOverlapped;
  BYTE m_firstByte;
  bool m_readPending;
  // Set when that read failed as a wait fails: the monitor's next round waits
  // without issuing another.
  bool m_inputWaitFailed;
  // Filled by WaitCommEvent; kept in the link, like its record, so that a wait
  // completed late never writes into the stack of a monitor that has ended.
  DWORD m_eventWord;
  // Writes go on a record of their own: a WaitCommEvent may still be
  // outstanding on m_overlapped when a transmission is requested.
  OVERLAPPED m_writeOverlapped;
  // Set by the monitor as its very last touch of the link, so that a waiting
  // GUI thread can sleep instead of spinning, and destroy the link safely.
  HANDLE m_hMonitorEnded;
};
