// The console on Win32: the live lines drawn with the console's own calls, and
// its control events (Ctrl-C, Ctrl-Break, its close button, logoff, shutdown) and
// the end of its window as the stop request.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "logger/core/console.h"

namespace tavrin_log {
namespace {

// Written cell by cell at their rows rather than as ANSI text: only the newest
// consoles take ANSI cursor movements (Windows 7's and Wine's show them as text).
// The lines come fitted to the buffer's width; one wider still (the buffer
// narrowed meanwhile) takes the rows it wraps onto.
class ConsoleLiveScreen : public LiveScreen {
 public:
  ConsoleLiveScreen() : console_(GetStdHandle(STD_OUTPUT_HANDLE)) {}

  std::size_t Columns() override {
    CONSOLE_SCREEN_BUFFER_INFO screen = {};
    if (!GetConsoleScreenBufferInfo(console_, &screen) || screen.dwSize.X <= 0) return 0;
    return static_cast<std::size_t>(screen.dwSize.X);
  }

  bool Draw(const std::vector<std::string>& lines) override {
    std::fflush(stdout);  // anything printed before, in its place
    CONSOLE_SCREEN_BUFFER_INFO screen = {};
    if (!GetConsoleScreenBufferInfo(console_, &screen)) return false;
    const SHORT width = std::max<SHORT>(screen.dwSize.X, 1);
    SHORT rows = 0;
    for (const std::string& line : lines) rows += RowsOf(line, width);
    SHORT top = std::max<SHORT>(0, screen.dwCursorPosition.Y - rows_drawn_);
    top -= MakeRoom(screen, top, rows);
    SHORT row = top;
    bool written = true;
    for (const std::string& line : lines)
      written = WriteLine(line, width, screen.wAttributes, row) && written;
    SetConsoleCursorPosition(console_, COORD{0, row});
    rows_drawn_ = rows;
    return written;
  }

 private:
  // The rows the line takes; the alarm mark takes no cell.
  static SHORT RowsOf(const std::string& line, SHORT width) {
    const std::size_t cells =
        line.size() - static_cast<std::size_t>(std::count(line.begin(), line.end(), kAlarmMark));
    return static_cast<SHORT>(std::max<std::size_t>(1, (cells + width - 1) / width));
  }

  // Scrolls the buffer up when the lines and the cursor after them would run past
  // its end; returns by how many rows.
  SHORT MakeRoom(const CONSOLE_SCREEN_BUFFER_INFO& screen, SHORT top, SHORT rows) {
    const SHORT past_end = static_cast<SHORT>(top + rows + 1 - screen.dwSize.Y);
    if (past_end <= 0) return 0;
    SetConsoleCursorPosition(console_, COORD{0, static_cast<SHORT>(screen.dwSize.Y - 1)});
    const std::string newlines(past_end, '\n');
    DWORD written = 0;
    WriteConsoleA(console_, newlines.data(), static_cast<DWORD>(newlines.size()), &written, nullptr);
    return past_end;
  }

  // The line from the row's start, the rest of its last row cleared, its alarm
  // part red; row moves on to the row after it.
  bool WriteLine(const std::string& marked, SHORT width, WORD attributes, SHORT& row) {
    std::string line = marked;
    const std::size_t alarm = line.find(kAlarmMark);
    if (alarm != std::string::npos) line.erase(alarm, 1);
    DWORD written = 0;
    const SHORT rows = RowsOf(line, width);
    const SHORT used = static_cast<SHORT>(line.size() - static_cast<std::size_t>(rows - 1) * width);
    const DWORD cells = static_cast<DWORD>(rows) * static_cast<DWORD>(width);
    bool done =
        FillConsoleOutputAttribute(console_, attributes, cells, COORD{0, row}, &written) &&
        WriteConsoleOutputCharacterA(console_, line.data(), static_cast<DWORD>(line.size()),
                                     COORD{0, row}, &written) &&
        FillConsoleOutputCharacterA(console_, ' ', static_cast<DWORD>(width - used),
                                    COORD{used, static_cast<SHORT>(row + rows - 1)}, &written);
    if (alarm != std::string::npos) {
      const COORD from{static_cast<SHORT>(alarm % width), static_cast<SHORT>(row + alarm / width)};
      const WORD red = (attributes & 0xF0) | FOREGROUND_RED | FOREGROUND_INTENSITY;
      done = FillConsoleOutputAttribute(console_, red, static_cast<DWORD>(line.size() - alarm),
                                        from, &written) && done;
    }
    row = static_cast<SHORT>(row + rows);
    return done;
  }

  const HANDLE console_;
  SHORT rows_drawn_ = 0;
};

std::function<void()>& StopAction() {
  static std::function<void()> action;
  return action;
}

std::atomic<int> stop_requests{0};

// True for the first request only; the stop action has run then.
bool FirstStopRequest() {
  if (stop_requests.fetch_add(1) != 0) return false;
  StopAction()();
  return true;
}

// Runs on a thread the system starts for each event.
BOOL WINAPI OnControlEvent(DWORD event) {
  if (!FirstStopRequest()) return FALSE;  // the default action: end at once
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The system ends the process as soon as this returns from a close, logoff or
  // shutdown event; held here, the run ends cleanly first and the process exits
  // from main (Windows allows it some seconds).
  Sleep(INFINITE);
  return TRUE;
}

// Wine sends no close event when the console window is closed: its console host
// ends, and Wine ends at once every process that the host has served on that
// console, before any row of the stop is written. A window of ours inside the
// console's is destroyed with it, and the host waits for us to take that in: the
// logger lets go of the console then, so it lives on to end its run as for Ctrl-C.
// (On Windows the close event comes first, and the run is ending already.)
LRESULT CALLBACK OnGuardMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    FreeConsole();
    FirstStopRequest();
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// The guard window's messages come to a thread of ours, which lives as long as the process.
void WatchConsoleWindow() {
  const HWND console_window = GetConsoleWindow();
  if (console_window == nullptr) return;
  std::thread([console_window] {
    WNDCLASSA guard = {};
    guard.lpfnWndProc = OnGuardMessage;
    guard.hInstance = GetModuleHandleA(nullptr);
    guard.lpszClassName = "tavrin-log console guard";
    if (!RegisterClassA(&guard) ||
        !CreateWindowExA(0, guard.lpszClassName, "", WS_CHILD, 0, 0, 0, 0, console_window, nullptr,
                         guard.hInstance, nullptr))
      return;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  }).detach();
}

}  // namespace

bool StdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::unique_ptr<LiveScreen> MakeLiveScreen() { return std::make_unique<ConsoleLiveScreen>(); }

bool WriteStdout(const std::string& text) {
  // A redirected Windows program's lines end in CRLF, as stdio's text mode writes them.
  std::string lines;
  lines.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::size_t done = 0;
  while (done < lines.size()) {
    DWORD written = 0;
    if (!WriteFile(out, lines.data() + done, static_cast<DWORD>(lines.size() - done), &written,
                   nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
}

void OnStopRequest(std::function<void()> on_stop) {
  // A run is unattended: a file on a drive without its medium fails like any
  // other, instead of waiting on the system's own message box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  StopAction() = std::move(on_stop);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  WatchConsoleWindow();
}

void OnReopenRequest(std::function<void()>) {}

}  // namespace tavrin_log
