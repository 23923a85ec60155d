/*
 * Collects the messages a serial link sends to a hidden window and runs the message loop that lets
 * them in. The message map routes four link messages to one handler template, which appends each
 * to a list that the counting and byte queries later scan. That list has no lock: the handler runs
 * on the thread that created the window, so the queries belong on that thread too. The CPU
 * measurement uses the same pump, so notifications are still recorded while it runs.
 */
#include "tests/serial/recording_owner.h"

#include <algorithm>

#include "serial/link_messages.h"

namespace {
constexpr DWORD kPollSliceMs = 10;
}

BEGIN_MESSAGE_MAP(RecordingOwner, CWnd)
  ON_MESSAGE(WM_LINK_BYTE, &RecordingOwner::Record<WM_LINK_BYTE>)
  ON_MESSAGE(WM_LINK_FAULT, &RecordingOwner::Record<WM_LINK_FAULT>)
  ON_MESSAGE(WM_LINK_TXDONE, &RecordingOwner::Record<WM_LINK_TXDONE>)
  ON_MESSAGE(WM_LINK_CTS, &RecordingOwner::Record<WM_LINK_CTS>)
END_MESSAGE_MAP()

RecordingOwner::RecordingOwner() {
  // A message-only window is never shown and EnumWindows does not list it.
  const HWND window = CreateWindowExW(0, L"STATIC", L"serial link owner", 0, 0, 0, 0, 0,
                                      HWND_MESSAGE, NULL, NULL, NULL);
  SubclassWindow(window);
}

RecordingOwner::~RecordingOwner() {
  DestroyOwnerWindow();
}

void RecordingOwner::DestroyOwnerWindow() {
  if (m_hWnd != NULL) DestroyWindow(m_hWnd);
}

std::size_t RecordingOwner::Count(UINT message) const {
  std::size_t count = 0;
  for (const Notification& n : m_notifications) count += n.message == message;
  return count;
}

std::vector<BYTE> RecordingOwner::Bytes() const {
  std::vector<BYTE> bytes;
  for (const Notification& n : m_notifications) {
    if (n.message == WM_LINK_BYTE) bytes.push_back(static_cast<BYTE>(n.wParam));
  }
  return bytes;
}

// A handler is not told which message it serves, so each map entry instantiates its own copy with
// the number built in.
template <UINT Message>
LRESULT RecordingOwner::Record(WPARAM wParam, LPARAM lParam) {
  m_notifications.push_back({Message, wParam, lParam});
  // A thread that used SendMessage stays blocked for this delay as well.
  if (Message == WM_LINK_BYTE && m_byteDelayMs != 0) Sleep(m_byteDelayMs);
  if (Message == WM_LINK_FAULT && m_onFault) m_onFault();
  return 0;
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // PeekMessageW also runs the handlers of messages sent from other threads, though it never
    // returns those in msg.
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // Tested after the queue is emptied and before the time check, so even a timeout of 0 handles
    // what is waiting and tests once.
    if (done()) return true;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    // Woken by messages, and every slice for conditions that send none.
    MsgWaitForMultipleObjects(0, NULL, FALSE, std::min(timeoutMs - elapsed, kPollSliceMs),
                              QS_ALLINPUT);
  }
}

void PumpMessagesFor(DWORD ms) {
  PumpMessagesUntil([] { return false; }, ms);
}

namespace {

ULONGLONG ProcessCpu100ns() {
  FILETIME creation, exit, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return ticks(kernel) + ticks(user);
}

}  // namespace

double IdleCpuPercent(DWORD ms) {
  const ULONGLONG before = ProcessCpu100ns();
  const DWORD start = GetTickCount();
  PumpMessagesFor(ms);
  // One millisecond is 10000 units of 100 ns. Over 1000 ms, 1000000 units of CPU time give 10 per
  // cent; several busy threads can exceed 100.
  const double elapsed100ns = (GetTickCount() - start) * 10000.0;
  return 100.0 * static_cast<double>(ProcessCpu100ns() - before) / elapsed100ns;
}
