#include "tests/serial/recording_owner.h"

#include <algorithm>
#include <utility>

#include "serial/link_messages.h"

namespace {
constexpr DWORD kPollSliceMs = 10;
}

BEGIN_MESSAGE_MAP(RecordingOwner, CWnd)
  ON_MESSAGE(WM_LINK_BYTES, &RecordingOwner::Record<WM_LINK_BYTES>)
  ON_MESSAGE(WM_LINK_FAULT, &RecordingOwner::Record<WM_LINK_FAULT>)
  ON_MESSAGE(WM_LINK_TXDONE, &RecordingOwner::Record<WM_LINK_TXDONE>)
  ON_MESSAGE(WM_LINK_CTS, &RecordingOwner::Record<WM_LINK_CTS>)
END_MESSAGE_MAP()

RecordingOwner::RecordingOwner() {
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
    bytes.insert(bytes.end(), n.bytes.begin(), n.bytes.end());
  }
  return bytes;
}

template <UINT Message>
LRESULT RecordingOwner::Record(WPARAM wParam, LPARAM lParam) {
  Notification notification = {Message, wParam, lParam, {}};
  if (Message == WM_LINK_BYTES) {
    const LinkBytes& block = *reinterpret_cast<const LinkBytes*>(wParam);
    notification.bytes.assign(block.data, block.data + block.count);
    if (m_byteDelayMs != 0) Sleep(m_byteDelayMs * block.count);
  }
  m_notifications.push_back(std::move(notification));
  return 0;
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (done()) return true;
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
