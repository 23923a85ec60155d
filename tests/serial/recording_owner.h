// A hidden owner window for a serial link that records every notification
// it is sent, and the message pump that lets those notifications in.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "framework/wnd.h"

struct Notification {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class RecordingOwner : public CWnd {
public:
  RecordingOwner();
  ~RecordingOwner() override;

  // Destroys the window as a closing dialog would; the object stays.
  void DestroyOwnerWindow();
  // Makes the handling of each byte take ms, as a busy owner's would.
  void SlowDownBytes(DWORD ms) { m_byteDelayMs = ms; }
  // Runs action inside the handler of each WM_LINK_FAULT, after recording it.
  void OnFault(std::function<void()> action) { m_onFault = std::move(action); }

  const std::vector<Notification>& Notifications() const { return m_notifications; }
  std::size_t Count(UINT message) const;
  // The bytes of the WM_LINK_BYTE notifications, in order of arrival.
  std::vector<BYTE> Bytes() const;

private:
  template <UINT Message>
  LRESULT Record(WPARAM wParam, LPARAM lParam);

  std::vector<Notification> m_notifications;
  DWORD m_byteDelayMs = 0;
  std::function<void()> m_onFault;

  DECLARE_MESSAGE_MAP()
};

// Handles this thread's messages until done() holds or timeoutMs have passed;
// returns done().
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);
void PumpMessagesFor(DWORD ms);
// The process's CPU use while this thread only pumps messages for ms, in per
// cent of one core.
double IdleCpuPercent(DWORD ms);
