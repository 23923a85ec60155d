/*
 * Reads the handle count, GUI object counts, memory counters and CPU times of the attached process
 * through the handle that Attach stored in the target, and answers them as name=value fields in a
 * fixed order. A failing handle count, memory or time query turns the whole reply into an error.
 */
#include "tests/e2e/driver/process_commands.h"

#include <psapi.h>

#include <string>

namespace {

// A FILETIME counts units of 100 ns, 10000 to the millisecond; the division drops the rest, so
// 25000 units give 2.
long long Milliseconds(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  return static_cast<long long>(ticks.QuadPart / 10000);
}

std::string Named(const char* name, long long value) {
  return std::string(name) + "=" + std::to_string(value);
}

}  // namespace

Reply ProcessStatistics(Target& target, const Arguments&) {
  if (!target.process) return Reply::Error("not attached");
  DWORD handles = 0;
  if (!GetProcessHandleCount(target.process, &handles)) return Reply::SystemError("GetProcessHandleCount");
  // PrivateUsage exists only in the _EX structure, hence the cast and the explicit size in the
  // call.
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (!GetProcessMemoryInfo(target.process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                            sizeof memory))
    return Reply::SystemError("GetProcessMemoryInfo");
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(target.process, &created, &exited, &kernel, &user))
    return Reply::SystemError("GetProcessTimes");
  return Reply::Ok()
      .Add(Named("handles", handles))
      .Add(Named("gdi", GetGuiResources(target.process, GR_GDIOBJECTS)))
      .Add(Named("user", GetGuiResources(target.process, GR_USEROBJECTS)))
      .Add(Named("private_bytes", static_cast<long long>(memory.PrivateUsage)))
      .Add(Named("pagefile_bytes", static_cast<long long>(memory.PagefileUsage)))
      .Add(Named("working_set", static_cast<long long>(memory.WorkingSetSize)))
      .Add(Named("cpu_ms", Milliseconds(kernel) + Milliseconds(user)));
}
