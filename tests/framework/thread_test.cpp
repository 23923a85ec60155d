// Worker threads: the thread object is complete when the thread runs, and is
// deleted exactly once whether the procedure returns or calls AfxEndThread,
// which ends the thread at once with its exit code.
#include <gtest/gtest.h>

#include "deletion_watch.h"
#include "framework/thread.h"

namespace {

// Shared by a test and its thread, so it must outlive the thread. The event is manual-reset and
// starts unsignalled: the procedure waits at it until the test lets it go, and once set it stays
// set.
struct ThreadRun {
  HANDLE go = CreateEventW(NULL, TRUE, FALSE, NULL);
  DWORD threadId = 0;
  int priority = 0;
  bool pastEnd = false;
  ~ThreadRun() { CloseHandle(go); }
};

UINT ReturningProcedure(LPVOID parameter) {
  ThreadRun& run = *static_cast<ThreadRun*>(parameter);
  WaitForSingleObject(run.go, INFINITE);
  run.threadId = GetCurrentThreadId();
  run.priority = GetThreadPriority(GetCurrentThread());
  return 42;
}

UINT EndingProcedure(LPVOID parameter) {
  ThreadRun& run = *static_cast<ThreadRun*>(parameter);
  WaitForSingleObject(run.go, INFINITE);
  run.threadId = GetCurrentThreadId();
  // Does not return. Exit code 100 differs from the 7 below, so either that code or pastEnd would
  // reveal a procedure that went on.
  AfxEndThread(100);
  run.pastEnd = true;
  return 7;
}

struct Outcome {
  DWORD exitCode;
  int deletions;
  DWORD reportedId;
};

// Starts procedure, watches its thread object, lets it run and waits for its end.
Outcome RunToEnd(AFX_THREADPROC procedure, ThreadRun& run, int priority = THREAD_PRIORITY_NORMAL) {
  CWinThread* thread = AfxBeginThread(procedure, &run, priority);
  // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
  EXPECT_NE(nullptr, thread);
  if (thread == nullptr) return {};
  // The procedure is still waiting for go, so the object cannot be deleted before the watch is in
  // place.
  DeletionWatch watch(thread);
  HANDLE handle;
  // The thread object is deleted as the thread ends, so the wait and the exit code need a handle
  // of their own. The id is copied for the same reason, before go is set.
  DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &handle, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  const DWORD reportedId = thread->m_nThreadID;
  SetEvent(run.go);
  WaitForSingleObject(handle, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeThread(handle, &exitCode);
  CloseHandle(handle);
  return {exitCode, watch.Deletions(), reportedId};
}

TEST(Thread, ReturningProcedureEndsTheThreadAndDeletesItsObjectOnce) {
  ThreadRun run;
  // A priority other than the default shows that the argument reached the thread.
  const Outcome outcome = RunToEnd(&ReturningProcedure, run, THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(42u, outcome.exitCode);
  EXPECT_EQ(1, outcome.deletions);
  EXPECT_EQ(run.threadId, outcome.reportedId);
  EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, run.priority);
}

TEST(Thread, AfxEndThreadEndsAtOnceAndDeletesTheObjectOnce) {
  ThreadRun run;
  const Outcome outcome = RunToEnd(&EndingProcedure, run);
  EXPECT_EQ(100u, outcome.exitCode);
  EXPECT_EQ(1, outcome.deletions);
  EXPECT_EQ(run.threadId, outcome.reportedId);
  EXPECT_FALSE(run.pastEnd);
}

TEST(Thread, SuspendedThreadWaitsForResume) {
  ThreadRun run;
  // Set in advance, so that only the suspension can hold the thread back.
  SetEvent(run.go);
  CWinThread* thread = AfxBeginThread(&ReturningProcedure, &run, THREAD_PRIORITY_NORMAL, 0,
                                      CREATE_SUSPENDED);
  ASSERT_NE(nullptr, thread);
  HANDLE handle;
  DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &handle, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  // The procedure would finish almost at once if it ran, so a timeout after 100 ms, with threadId
  // still 0, shows that it has not started.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(handle, 100));
  EXPECT_EQ(0u, run.threadId);
  thread->ResumeThread();
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(handle, 5000));
  CloseHandle(handle);
  EXPECT_NE(0u, run.threadId);
}

}  // namespace
