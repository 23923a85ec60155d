#include "tests/e2e/driver/process_commands.h"

#include <psapi.h>

#include <string>

namespace {

long long Milliseconds(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  return static_cast<long long>(ticks.QuadPart / 10000);
}

std::string Named(const char* name, long long value) {
  return std::string(name) + "=" + std::to_string(value);
}

std::wstring DescribeMenuItem(HMENU menu, int position) {
  wchar_t text[256] = {};
  MENUITEMINFOW item = {sizeof item};
  item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
  item.dwTypeData = text;
  item.cch = 256;
  if (!GetMenuItemInfoW(menu, position, TRUE, &item)) return L"unreadable";
  if (item.fType & MFT_SEPARATOR) return L"separator";
  return std::to_wstring(item.wID) + L":" + text;
}

}  // namespace

Reply ProcessStatistics(Target& target, const Arguments&) {
  if (!target.process) return Reply::Error("not attached");
  DWORD handles = 0;
  if (!GetProcessHandleCount(target.process, &handles)) return Reply::SystemError("GetProcessHandleCount");
  PROCESS_MEMORY_COUNTERS_EX memory = {sizeof memory};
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

Reply SystemMenuTail(Target& target, const Arguments&) {
  HMENU menu = GetSystemMenu(target.main, FALSE);
  if (!menu) return Reply::SystemError("GetSystemMenu");
  int count = GetMenuItemCount(menu);
  if (count < 2) return Reply::SystemError("GetMenuItemCount");
  return Reply::Ok()
      .Add(count)
      .Add(DescribeMenuItem(menu, count - 2))
      .Add(DescribeMenuItem(menu, count - 1));
}
