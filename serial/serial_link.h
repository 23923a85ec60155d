// CSerialLink: one COM port, opened for overlapped I/O and watched by a monitor
// thread that hands every received byte and every fault to an owner window
// (see link_messages.h). What one run of the monitor uses is its PortMonitor.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <optional>

#include "serial/port_monitor.h"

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
  friend class PortMonitor;

  // The monitor thread's procedure and two of its steps, each handing over to
  // the run's PortMonitor.
  static UINT MonitorThread(LPVOID pParam);
  static void DrainInput(CSerialLink* pLink, COMSTAT comStat, DWORD alreadyRead);
  static void TransmitPending(CSerialLink* pLink);

  void WaitForMonitorEnd();
  void ReplaceEvents();
  const char* Configure(const char* lineSettings);
  void Notify(UINT message, WPARAM wParam) const;
  void ClosePort();

  DWORD m_transmitLength;
  HANDLE m_hPort;
  CWinThread* m_pMonitorThread;
  CRITICAL_SECTION m_portLock;
  // Guards the transmit buffer and length (see RequestTransmit).
  CRITICAL_SECTION m_transmitLock;
  std::atomic<LONG> m_running;
  HANDLE m_hTransmitEvent;
  HANDLE m_hStopEvent;
  COMMTIMEOUTS m_timeouts;
  DCB m_dcb;
  CWnd* m_pOwner;
  UINT m_portNumber;
  BYTE* m_pTransmitBuffer;
  DWORD m_eventMask;
  DWORD m_transmitBufferSize;
  // Set by the monitor as its very last touch of the link, so that a waiting
  // GUI thread can sleep instead of spinning, and destroy the link safely.
  HANDLE m_hMonitorEnded;
  // The last run, made by StartMonitoring and kept in place until the next one
  // or the link's end: what a late completion writes into outlives the thread.
  std::optional<PortMonitor> m_monitor;
};
