// Faults injected on one port handle of this program: its imports of the
// system's port calls are redirected to stand-ins that pass every call through
// but the one that is armed to fail. The code under test calls the system as
// always and meets the fault as it would meet a driver's.
#pragma once

#include <windows.h>

#include <cstddef>

namespace injected {

// The next read on port whose buffer lies outside [ownBuffers, +size) (the
// link's own byte for its outstanding read lies inside) takes one byte, then
// reports itself pending, and its completion fails with error.
void FailNextQueuedReadCompletion(HANDLE port, const void* ownBuffers, std::size_t size,
                                  DWORD error);
// The same read fails at once with error and takes nothing.
void FailNextQueuedRead(HANDLE port, const void* ownBuffers, std::size_t size, DWORD error);
// The next read of this program, on whichever port, takes nothing and stays
// pending until CancelIo ends it, however the line fares meanwhile: a driver
// that leaves a read pending on a line that went away, or on bytes that came.
void LeaveNextReadPending();
// SetCommMask(port, 0) returns TRUE but leaves the port as it was, as a driver
// would that never ends a pending WaitCommEvent for it.
void IgnoreEmptyMask(HANDLE port);
// Disarms every fault.
void Clear();

}  // namespace injected
