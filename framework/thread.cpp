#include "framework/thread.h"

#include <process.h>

namespace {
// The thread object of the running thread, when AfxBeginThread started it.
thread_local CWinThread* currentThread = nullptr;
}  // namespace

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_hThread(NULL), m_nThreadID(0), m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() {
  if (m_hThread != NULL) CloseHandle(m_hThread);
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

unsigned __stdcall CWinThread::ThreadEntry(void* pThread) {
  currentThread = static_cast<CWinThread*>(pThread);
  // A procedure that returns ends the same way as one that calls AfxEndThread,
  // so its thread object is deleted in one place only.
  AfxEndThread(currentThread->m_pfnThreadProc(currentThread->m_pThreadParams));
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority,
                           UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  CWinThread* thread = new CWinThread(pfnThreadProc, pParam);
  // Created suspended so that the object is complete before the thread can
  // run, end and delete it.
  unsigned threadId = 0;
  uintptr_t handle = _beginthreadex(lpSecurityAttrs, nStackSize, &CWinThread::ThreadEntry, thread,
                                    dwCreateFlags | CREATE_SUSPENDED, &threadId);
  if (handle == 0) {
    delete thread;
    return NULL;
  }
  thread->m_hThread = reinterpret_cast<HANDLE>(handle);
  thread->m_nThreadID = threadId;
  SetThreadPriority(thread->m_hThread, nPriority);
  if ((dwCreateFlags & CREATE_SUSPENDED) == 0) thread->ResumeThread();
  return thread;
}

void AfxEndThread(UINT nExitCode, BOOL bDelete) {
  CWinThread* thread = currentThread;
  currentThread = nullptr;
  if (bDelete) delete thread;
  _endthreadex(nExitCode);
  // _endthreadex does not return; this tells the compiler so on every runtime.
  __builtin_unreachable();
}
