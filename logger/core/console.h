// What the logger needs of the process's console and of its stop signals; each
// platform build supplies its own.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin_log {

// True when stdout is a terminal that a LiveScreen can draw on.
bool StdoutIsTerminal();

// Marks where the alarm part of a live line begins: from there to the line's end
// it is shown in red. It takes no room on the screen.
constexpr char kAlarmMark = '\x01';

// The live lines on the terminal: each Draw puts the lines where the Draw
// before put its own, so that they stay in place; false when the terminal
// refused them (closed).
class LiveScreen {
 public:
  virtual ~LiveScreen() = default;
  virtual bool Draw(const std::vector<std::string>& lines) = 0;
};

// For out, which StdoutIsTerminal() found a terminal.
std::unique_ptr<LiveScreen> MakeLiveScreen(std::FILE* out);

// Arranges that on_stop runs once, on a thread of its own, when the user asks
// the program to end (Ctrl-C, SIGTERM, closing the console). Call it before
// starting any other thread. A second request ends the process at once.
void OnStopRequest(std::function<void()> on_stop);

}  // namespace tavrin_log
