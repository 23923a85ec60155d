// Worker threads started by the framework: each has a thread object that
// carries its handle and id and is deleted when the thread ends.
//
//   CWinThread      the thread object
//   AfxBeginThread  starts a procedure on a new thread
//   AfxEndThread    ends the calling thread at once
#pragma once

#include <windows.h>

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread {
public:
  virtual ~CWinThread();

  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Attributes
  HANDLE m_hThread;
  DWORD m_nThreadID;

  // Operations
  // Lets a thread created with CREATE_SUSPENDED run; the previous suspend count.
  DWORD ResumeThread();

private:
  friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD,
                                    LPSECURITY_ATTRIBUTES);
  CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
  static unsigned __stdcall ThreadEntry(void* pThread);

  AFX_THREADPROC m_pfnThreadProc;
  LPVOID m_pThreadParams;
};

// Runs pfnThreadProc(pParam) on a new thread. The returned object belongs to
// the thread: it is deleted when the procedure returns or the thread calls
// AfxEndThread, so the caller must not use it after the thread has ended.
// NULL when no thread could be created.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = NULL);

// Ends the calling thread with nExitCode without returning; with bDelete the
// thread object of a thread started by AfxBeginThread is deleted first.
// Objects on the ending thread's stack are not destroyed.
[[noreturn]] void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);
