#include "tests/load/probe/process_counts.h"

#include <cstddef>
#include <vector>

namespace {

// Wine answers GetProcessHandleCount and GetGuiResources for another process
// with 0, so the handles are counted in the system's handle list and the GDI
// objects in the process's GDI handle table, both of which it keeps exactly.

constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// One entry of the system's handle list. The owner's process id is in its
// low 16 bits (Windows keeps a back-trace index above them).
struct SystemHandleEntry {
  ULONG owner;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ACCESS_MASK access;
};

struct SystemHandleList {
  ULONG count;
  SystemHandleEntry entries[1];
};

struct BasicProcessInformation {
  LONG exitStatus;
  PVOID pebAddress;
  ULONG_PTR affinityMask;
  LONG basePriority;
  ULONG_PTR processId;
  ULONG_PTR parentProcessId;
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
using QueryInformationProcess = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

// Where the 32-bit process environment block keeps the GDI table's address.
constexpr std::size_t kPebGdiTableOffset = 0x94;
// Wine's GDI table: 65536 entries of 24 bytes; an entry in use has a type.
constexpr std::size_t kGdiTableEntries = 0x10000;
constexpr std::size_t kGdiEntrySize = 24;
constexpr std::size_t kGdiEntryTypeOffset = 14;

// GetProcAddress gives every function as FARPROC; the cast to the function's
// own type goes through void (*)(), which GCC takes as any function type.
template <typename Function>
Function NtFunction(const char* name) {
  const FARPROC found = GetProcAddress(GetModuleHandleA("ntdll.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

bool CountHandles(DWORD processId, DWORD& count) {
  auto query = NtFunction<QuerySystemInformation>("NtQuerySystemInformation");
  if (!query) return false;
  std::vector<BYTE> buffer(1 << 16);
  LONG status;
  ULONG needed = 0;
  while ((status = query(kSystemHandleInformation, buffer.data(), buffer.size(), &needed)) ==
         kStatusInfoLengthMismatch) {
    buffer.resize(buffer.size() * 2);
  }
  if (status < 0) return false;
  const auto* list = reinterpret_cast<const SystemHandleList*>(buffer.data());
  count = 0;
  for (ULONG i = 0; i < list->count; ++i) count += (list->entries[i].owner & 0xFFFF) == (processId & 0xFFFF);
  return true;
}

bool ReadMemory(HANDLE process, const void* address, void* into, std::size_t size) {
  SIZE_T read = 0;
  return ReadProcessMemory(process, address, into, size, &read) && read == size;
}

bool CountGdiTableEntries(HANDLE process, DWORD& count) {
  auto query = NtFunction<QueryInformationProcess>("NtQueryInformationProcess");
  BasicProcessInformation basic = {};
  if (!query || query(process, 0, &basic, sizeof basic, nullptr) < 0) return false;
  DWORD table = 0;
  if (!ReadMemory(process, static_cast<BYTE*>(basic.pebAddress) + kPebGdiTableOffset, &table, sizeof table) ||
      table == 0)
    return false;
  std::vector<BYTE> entries(kGdiTableEntries * kGdiEntrySize);
  if (!ReadMemory(process, reinterpret_cast<const void*>(table), entries.data(), entries.size())) return false;
  count = 0;
  for (std::size_t i = 0; i < kGdiTableEntries; ++i) count += entries[i * kGdiEntrySize + kGdiEntryTypeOffset] != 0;
  return true;
}

bool CountGdiObjects(HANDLE process, DWORD& count) {
  count = GetGuiResources(process, GR_GDIOBJECTS);
  return count != 0 || CountGdiTableEntries(process, count);
}

}  // namespace

bool CountProcessResources(DWORD processId, ProcessCounts& counts) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!process) return false;
  bool ok = CountHandles(processId, counts.handles) && CountGdiObjects(process, counts.gdiObjects);
  CloseHandle(process);
  return ok;
}
