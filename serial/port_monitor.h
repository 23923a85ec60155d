// PortMonitor: one run of a serial link's monitor thread, made by
// StartMonitoring for the port that Open left. It owns everything the run alone
// uses: the records of its pending I/O, the byte its outstanding read takes, the
// event word, the thread's COMSTAT, and the way it awaits input, chosen once as
// the run starts. The link keeps the port and its configuration, the stop,
// transmit and ended events and the locks.
//
// The run follows the plain flow (await the port, drain its input queue one
// notification a byte, serve transmissions, close the port on the stop) and goes
// beyond it on purpose in four places:
// - Input alone (the mask EV_RXCHAR) is awaited with a one-byte read left
//   outstanding, not with WaitCommEvent: under Wine every WaitCommEvent starts a
//   thread, and a monitor that awaited input with it grew by 6 MB in a 5-minute
//   soak at the full line rate (9,232 to 15,208 KiB); with the read, not at all.
//   The read is the run's wait, and its failures are reported as a wait's are.
// - Pending I/O is ended before the port closes, each for a bounded time: a wait
//   or read that completed later would write into a link that may be gone by
//   then, and a driver that ignores the request must not hold Open or the
//   link's destruction for ever; what it still leaves pending, closing ends.
// - Queued bytes are read up to 64 at a time, each still a notification of its
//   own: a read a byte would cost a round of system calls for each of the up to
//   960 bytes a second.
// - The stop is looked at between those reads: the bytes the driver holds when
//   it comes are still delivered, none that arrive later, so a line that
//   outpaces the owner cannot keep the monitor from ending.
#pragma once

#include <windows.h>

#include <memory>

class CSerialLink;

// The four purge flags, with which the link and its runs purge the port.
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// What a step of the run leaves: the run goes on, or the port is closed and the
// run ends.
enum class Step { kContinue, kEnd };

class PortMonitor {
public:
  explicit PortMonitor(CSerialLink& link);
  ~PortMonitor();

  PortMonitor(const PortMonitor&) = delete;
  PortMonitor& operator=(const PortMonitor&) = delete;

  // Operations (monitor thread): the work of the link's MonitorThread,
  // DrainInput and TransmitPending.

  // Purges the port and runs round after round until the stop or a lost port
  // has closed it.
  void Run();
  // Delivers the alreadyRead (0 or 1) byte that the outstanding read took, then
  // the input queue, byte by byte; comStat is overwritten before it is read.
  void DrainInput(COMSTAT comStat, DWORD alreadyRead);
  // Writes the link's transmit buffer and sends WM_LINK_TXDONE.
  void TransmitPending();

private:
  class InputWait;
  class ReadWait;
  class CommEventWait;

  std::unique_ptr<InputWait> ChooseInputWait();
  HANDLE Port() const;
  CRITICAL_SECTION& PortLock() const;
  void Notify(UINT message, WPARAM wParam) const;

  Step Round();
  Step DrainQueue(DWORD alreadyRead);
  Step QueuedBytes(DWORD& errorWord, COMSTAT& comStat);
  Step ReadQueued(BYTE* buffer, DWORD wanted, DWORD& count);
  Step QueuedReadFailed(DWORD error);
  void DeliverBytes(const BYTE* bytes, DWORD count) const;
  bool StopRequested() const;
  bool WriteTransmitBuffer();
  // The calls whose failures the run sorts: the same code means another thing
  // for each.
  enum class Call { kWaitCommEvent, kRead };
  enum class Failure;
  static Failure Classify(Call call, DWORD error);
  bool WaitStarted(Call call, DWORD error, HANDLE signal) const;
  void WaitFailed(Call call, DWORD error, HANDLE signal) const;
  Step LosePort(DWORD error);
  void ClosePort();

  CSerialLink& m_link;
  // The outstanding read when input alone is awaited, and the drain's reads in
  // either way of waiting.
  OVERLAPPED m_readRecord;
  BYTE m_firstByte;
  // Writes go on a record of their own: a WaitCommEvent may still be
  // outstanding when a transmission is requested.
  OVERLAPPED m_writeRecord;
  DWORD m_errorWord;
  COMSTAT m_comStat;
  std::unique_ptr<InputWait> m_wait;
  // [0] stop, [1] the input wait's signal, [2] transmit request.
  HANDLE m_waitSet[3];
};
