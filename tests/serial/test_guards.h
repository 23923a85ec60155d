// Guards for tests whose failure would otherwise hang the whole run: a modal
// warning box nobody closes, or a call that never returns.
#pragma once

#include <windows.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

// Closes every "Application Error" box this process shows, counting them and
// keeping their texts.
class WarningBoxWatcher {
public:
  WarningBoxWatcher();
  ~WarningBoxWatcher();

  WarningBoxWatcher(const WarningBoxWatcher&) = delete;
  WarningBoxWatcher& operator=(const WarningBoxWatcher&) = delete;

  unsigned Count() const { return m_count.load(); }
  std::vector<std::string> Texts() const;

private:
  static DWORD WINAPI Watch(LPVOID pParam);
  static BOOL CALLBACK CloseIfWarning(HWND window, LPARAM lParam);
  static BOOL CALLBACK KeepLongestText(HWND child, LPARAM lParam);

  HANDLE m_hQuit;
  HANDLE m_hThread;
  std::atomic<unsigned> m_count;
  std::set<HWND> m_seen;  // watcher thread only
  mutable CRITICAL_SECTION m_textsLock;
  std::vector<std::string> m_texts;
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
