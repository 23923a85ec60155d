// What the logger needs of the process's console and of its stop signals; each
// platform build supplies its own.
#pragma once

#include <functional>

namespace tavrin_log {

// True when stdout is a terminal that takes ANSI cursor movements (a platform
// whose console needs them switched on does so here).
bool StdoutIsTerminal();

// Arranges that on_stop runs once, on a thread of its own, when the user asks
// the program to end (Ctrl-C, SIGTERM, closing the console). Call it before
// starting any other thread. A second request ends the process at once.
void OnStopRequest(std::function<void()> on_stop);

}  // namespace tavrin_log
