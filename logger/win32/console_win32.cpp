// The console on Win32: ANSI cursor movements switched on where the console
// takes them, and the console's control events (Ctrl-C, Ctrl-Break, its close
// button, logoff, shutdown) as the stop request.
#include <windows.h>

#include <atomic>
#include <utility>

#include "logger/core/console.h"

namespace tavrin_log {
namespace {

// Older consoles know no such mode; the status then goes out as plain lines.
bool EnableVirtualTerminal(HANDLE console) {
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::function<void()>& StopAction() {
  static std::function<void()> action;
  return action;
}

std::atomic<int> stop_requests{0};

// Runs on a thread the system starts for each event.
BOOL WINAPI OnControlEvent(DWORD event) {
  if (stop_requests.fetch_add(1) != 0) return FALSE;  // the default action: end at once
  StopAction()();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The system ends the process as soon as this returns from a close, logoff or
  // shutdown event; held here, the run ends cleanly first and the process exits
  // from main (Windows allows it some seconds).
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

bool StdoutIsTerminal() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE && EnableVirtualTerminal(out);
}

void OnStopRequest(std::function<void()> on_stop) {
  StopAction() = std::move(on_stop);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

}  // namespace tavrin_log
