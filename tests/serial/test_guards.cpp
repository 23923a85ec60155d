/*
 * Runs helper threads beside a test: one polls for error boxes and dismisses them, the other ends
 * the process when a guarded scope lasts too long. Both classes create a manual-reset event before
 * their thread, and their destructors set the event, wait for the thread and only then close the
 * handles. The thread therefore never outlives the object it points to. Box texts cross threads
 * under a lock, and their number in an atomic.
 */
#include "tests/serial/test_guards.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr DWORD kPollMs = 20;
}

WarningBoxWatcher::WarningBoxWatcher()
    : m_hQuit(CreateEventA(NULL, TRUE, FALSE, NULL)),
      m_hThread(NULL),
      m_count(0) {
  InitializeCriticalSection(&m_textsLock);
  // Started last, because Watch uses the event and the lock through this as soon as it runs.
  m_hThread = CreateThread(NULL, 0, Watch, this, 0, NULL);
}

WarningBoxWatcher::~WarningBoxWatcher() {
  SetEvent(m_hQuit);
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  CloseHandle(m_hQuit);
  DeleteCriticalSection(&m_textsLock);
}

std::vector<std::string> WarningBoxWatcher::Texts() const {
  EnterCriticalSection(&m_textsLock);
  std::vector<std::string> texts = m_texts;
  LeaveCriticalSection(&m_textsLock);
  return texts;
}

DWORD WINAPI WarningBoxWatcher::Watch(LPVOID pParam) {
  auto* watcher = static_cast<WarningBoxWatcher*>(pParam);
  // The wait is also the polling interval: a time-out means another scan, while the quit event
  // ends the loop without waiting out the slice.
  while (WaitForSingleObject(watcher->m_hQuit, kPollMs) == WAIT_TIMEOUT) {
    EnumWindows(CloseIfWarning, reinterpret_cast<LPARAM>(watcher));
  }
  return 0;
}

BOOL CALLBACK WarningBoxWatcher::CloseIfWarning(HWND window, LPARAM lParam) {
  auto* watcher = reinterpret_cast<WarningBoxWatcher*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char caption[64] = "";
  GetWindowTextA(window, caption, sizeof caption);
  // The insert comes last, so only matching windows enter the set. It fails for a handle already
  // there, so a box still open at the next poll is not counted twice.
  if (process == GetCurrentProcessId() && std::strcmp(caption, "Application Error") == 0 &&
      watcher->m_seen.insert(window).second) {
    std::string text;  // the box's message is its longest static text
    EnumChildWindows(window, KeepLongestText, reinterpret_cast<LPARAM>(&text));
    EnterCriticalSection(&watcher->m_textsLock);
    watcher->m_texts.push_back(text);
    LeaveCriticalSection(&watcher->m_textsLock);
    // Raised after the text is stored, so a test that sees a count of 1 finds that text in
    // Texts().
    ++watcher->m_count;
    // Posted rather than sent, so this thread does not wait for the box's own thread.
    PostMessageA(window, WM_COMMAND, IDOK, 0);
  }
  return TRUE;
}

BOOL CALLBACK WarningBoxWatcher::KeepLongestText(HWND child, LPARAM lParam) {
  auto* longest = reinterpret_cast<std::string*>(lParam);
  char text[512] = "";
  GetWindowTextA(child, text, sizeof text);
  if (std::strlen(text) > longest->size()) *longest = text;
  return TRUE;
}

Watchdog::Watchdog(const char* what, DWORD timeoutMs)
    : m_what(what),
      m_timeoutMs(timeoutMs),
      m_hDone(CreateEventA(NULL, TRUE, FALSE, NULL)),
      m_hThread(NULL) {
  m_hThread = CreateThread(NULL, 0, Watch, this, 0, NULL);
}

Watchdog::~Watchdog() {
  SetEvent(m_hDone);
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  CloseHandle(m_hDone);
}

DWORD WINAPI Watchdog::Watch(LPVOID pParam) {
  auto* watchdog = static_cast<Watchdog*>(pParam);
  // If the destructor sets the event in time, the wait returns early and the thread just ends.
  if (WaitForSingleObject(watchdog->m_hDone, watchdog->m_timeoutMs) == WAIT_TIMEOUT) {
    std::fprintf(stderr, "HUNG: %s did not return within %lu ms\n", watchdog->m_what,
                 watchdog->m_timeoutMs);
    std::fflush(stderr);
    // Ends every thread, including the stuck one, so the message is flushed first.
    ExitProcess(3);
  }
  return 0;
}
