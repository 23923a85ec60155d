// Guards for tests whose failure would otherwise hang the whole run: a modal
// warning box nobody closes, or a call that never returns.
#pragma once

#include <windows.h>

#include <atomic>
#include <set>

// Closes every "Application Error" box this process shows and counts them.
class WarningBoxWatcher {
public:
  WarningBoxWatcher();
  ~WarningBoxWatcher();

  WarningBoxWatcher(const WarningBoxWatcher&) = delete;
  WarningBoxWatcher& operator=(const WarningBoxWatcher&) = delete;

  unsigned Count() const { return m_count.load(); }

private:
  static DWORD WINAPI Watch(LPVOID pParam);
  static BOOL CALLBACK CloseIfWarning(HWND window, LPARAM lParam);

  HANDLE m_hQuit;
  HANDLE m_hThread;
  std::atomic<unsigned> m_count;
  std::set<HWND> m_seen;  // watcher thread only
};

// Ends the process with a message when not destroyed within timeoutMs.
class Watchdog {
public:
  Watchdog(const char* what, DWORD timeoutMs);
  ~Watchdog();

  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

private:
  static DWORD WINAPI Watch(LPVOID pParam);

  const char* m_what;
  DWORD m_timeoutMs;
  HANDLE m_hDone;
  HANDLE m_hThread;
};
