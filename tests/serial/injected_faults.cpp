#include "tests/serial/injected_faults.h"

#include <atomic>

namespace injected {
namespace {

enum class ReadFault { kNone, kCompletionFails, kFailsAtOnce, kLeftPending };

struct Armed {
  std::atomic<HANDLE> port{NULL};
  std::atomic<ReadFault> readFault{ReadFault::kNone};
  const BYTE* ownBegin = nullptr;
  const BYTE* ownEnd = nullptr;
  DWORD error = 0;
  std::atomic<OVERLAPPED*> failingRecord{nullptr};
  std::atomic<OVERLAPPED*> pendingRecord{nullptr};  // a read left pending, no real one behind it
  std::atomic<OVERLAPPED*> cancelledRecord{nullptr};  // that read, ended by a cancel
  // Separate from port, so this fault can be armed alongside a read fault or alone.
  std::atomic<HANDLE> maskIgnoredOn{NULL};
};
Armed armed;

typedef BOOL(WINAPI* ReadFileCall)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
typedef BOOL(WINAPI* OverlappedResultCall)(HANDLE, LPOVERLAPPED, LPDWORD, BOOL);
typedef BOOL(WINAPI* SetCommMaskCall)(HANDLE, DWORD);
typedef BOOL(WINAPI* CancelIoCall)(HANDLE);

ReadFileCall realReadFile = nullptr;
OverlappedResultCall realGetOverlappedResult = nullptr;
SetCommMaskCall realSetCommMask = nullptr;
CancelIoCall realCancelIo = nullptr;

// What armed.port holds for a fault on whichever port meets it first.
const HANDLE kAnyPort = INVALID_HANDLE_VALUE;

bool Targets(HANDLE port) {
  const HANDLE target = armed.port.load();
  return port == target || (target == kAnyPort && port != NULL);
}

bool IsOwnBuffer(const void* buffer) {
  const BYTE* at = static_cast<const BYTE*>(buffer);
  return at >= armed.ownBegin && at < armed.ownEnd;
}

BOOL WINAPI StandInReadFile(HANDLE port, LPVOID buffer, DWORD wanted, LPDWORD count,
                            LPOVERLAPPED record) {
  if (!Targets(port) || IsOwnBuffer(buffer) ||
      armed.readFault.load() == ReadFault::kNone) {
    return realReadFile(port, buffer, wanted, count, record);
  }
  const ReadFault fault = armed.readFault.exchange(ReadFault::kNone);
  if (fault == ReadFault::kFailsAtOnce) {
    SetLastError(armed.error);
    return FALSE;
  }
  if (fault == ReadFault::kLeftPending) {
    ResetEvent(record->hEvent);
    armed.pendingRecord.store(record);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  if (!realReadFile(port, buffer, 1, count, record) && GetLastError() != ERROR_IO_PENDING) {
    return FALSE;
  }
  armed.failingRecord.store(record);
  SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

BOOL WINAPI StandInGetOverlappedResult(HANDLE port, LPOVERLAPPED record, LPDWORD count,
                                       BOOL wait) {
  if (record != nullptr && record == armed.pendingRecord.load()) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    WaitForSingleObject(record->hEvent, INFINITE);  // set by the cancel alone
  }
  OVERLAPPED* cancelled = record;
  if (record != nullptr && armed.cancelledRecord.compare_exchange_strong(cancelled, nullptr)) {
    *count = 0;
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
  OVERLAPPED* expected = record;
  if (record == nullptr || !armed.failingRecord.compare_exchange_strong(expected, nullptr)) {
    return realGetOverlappedResult(port, record, count, wait);
  }
  realGetOverlappedResult(port, record, count, TRUE);
  *count = 0;
  SetLastError(armed.error);
  return FALSE;
}

BOOL WINAPI StandInCancelIo(HANDLE port) {
  OVERLAPPED* const pending = Targets(port) ? armed.pendingRecord.exchange(nullptr) : nullptr;
  if (pending == nullptr) return realCancelIo(port);
  armed.cancelledRecord.store(pending);
  SetEvent(pending->hEvent);
  return TRUE;
}

BOOL WINAPI StandInSetCommMask(HANDLE port, DWORD mask) {
  // Only the empty mask is swallowed; other masks still reach the port.
  if (mask == 0 && port == armed.maskIgnoredOn.load()) return TRUE;
  return realSetCommMask(port, mask);
}

// Points every import slot of this program that holds the system's function at
// the stand-in instead.
void Redirect(const char* name, void* standIn) {
  const FARPROC system = GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
  BYTE* const image = reinterpret_cast<BYTE*>(GetModuleHandleA(NULL));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // Table addresses are offsets from the image base. A zero Name ends the modules, and a zero
  // Function ends the slots of one module.
  auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + imports.VirtualAddress);
  for (; module->Name != 0; ++module) {
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(image + module->FirstThunk);
    for (; slot->u1.Function != 0; ++slot) {
      // Slots are matched by the address they hold, not by the imported name.
      if (slot->u1.Function != reinterpret_cast<ULONG_PTR>(system)) continue;
      DWORD protection = 0;
      // The import table may be read-only, so the slot is made writable for this one store and its
      // old protection is then put back.
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(standIn);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
    }
  }
}

// GetProcAddress gives every function as FARPROC; the cast to the function's
// own type goes through void (*)(), which GCC takes as any function type.
template <typename Function>
Function KernelFunction(HMODULE kernel, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

void InstallOnce() {
  if (realReadFile != nullptr) return;
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  realReadFile = KernelFunction<ReadFileCall>(kernel, "ReadFile");
  realGetOverlappedResult = KernelFunction<OverlappedResultCall>(kernel, "GetOverlappedResult");
  realSetCommMask = KernelFunction<SetCommMaskCall>(kernel, "SetCommMask");
  realCancelIo = KernelFunction<CancelIoCall>(kernel, "CancelIo");
  Redirect("ReadFile", reinterpret_cast<void*>(&StandInReadFile));
  Redirect("GetOverlappedResult", reinterpret_cast<void*>(&StandInGetOverlappedResult));
  Redirect("SetCommMask", reinterpret_cast<void*>(&StandInSetCommMask));
  Redirect("CancelIo", reinterpret_cast<void*>(&StandInCancelIo));
}

void ArmRead(ReadFault fault, HANDLE port, const void* ownBuffers, std::size_t size,
             DWORD error) {
  InstallOnce();
  armed.ownBegin = static_cast<const BYTE*>(ownBuffers);
  armed.ownEnd = armed.ownBegin + size;
  armed.error = error;
  armed.port.store(port);
  armed.readFault.store(fault);
}

}  // namespace

void FailNextQueuedReadCompletion(HANDLE port, const void* ownBuffers, std::size_t size,
                                  DWORD error) {
  ArmRead(ReadFault::kCompletionFails, port, ownBuffers, size, error);
}

void FailNextQueuedRead(HANDLE port, const void* ownBuffers, std::size_t size, DWORD error) {
  ArmRead(ReadFault::kFailsAtOnce, port, ownBuffers, size, error);
}

void LeaveNextReadPending() { ArmRead(ReadFault::kLeftPending, kAnyPort, nullptr, 0, 0); }

void IgnoreEmptyMask(HANDLE port) {
  InstallOnce();
  armed.maskIgnoredOn.store(port);
}

void Clear() {
  armed.readFault.store(ReadFault::kNone);
  armed.failingRecord.store(nullptr);
  armed.pendingRecord.store(nullptr);
  armed.cancelledRecord.store(nullptr);
  armed.port.store(NULL);
  armed.maskIgnoredOn.store(NULL);
}

}  // namespace injected
