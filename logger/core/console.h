// What the logger needs of the process's console and of its stop signals; each
// platform build supplies its own.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin_log {

// True when stdout is a terminal that a LiveScreen can draw on.
bool StdoutIsTerminal();

// Writes text to stdout whole, straight to the system: no stdio buffer or lock
// is left for the process's exit to wait on when a reader never takes it. False
// when stdout refused it (closed).
bool WriteStdout(const std::string& text);

// Marks where the alarm part of a live line begins: from there to the line's end
// it is shown in red. It takes no room on the screen.
constexpr char kAlarmMark = '\x01';

// The live lines on the terminal: each Draw puts the lines where the Draw
// before put its own, so that they stay in place; false when the terminal
// refused them (closed).
class LiveScreen {
 public:
  virtual ~LiveScreen() = default;
  // The terminal's width now, 0 when it does not tell.
  virtual std::size_t Columns() = 0;
  virtual bool Draw(const std::vector<std::string>& lines) = 0;
};

// For stdout, which StdoutIsTerminal() found a terminal.
std::unique_ptr<LiveScreen> MakeLiveScreen();

// Arranges that on_stop runs once, on a thread of its own, when the user asks
// the program to end (Ctrl-C, SIGTERM, closing the console). Call it before
// starting any other thread. A second request ends the process at once.
void OnStopRequest(std::function<void()> on_stop);

// Arranges that on_reopen runs on that thread whenever the file is to be
// opened afresh (SIGHUP, as after a log rotation; Windows has no such request);
// null takes it back, and once this returns it runs no more. While none is
// set, SIGHUP (a terminal hung up) is a stop request.
void OnReopenRequest(std::function<void()> on_reopen);

}  // namespace tavrin_log
