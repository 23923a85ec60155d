// Test driver of the end-to-end tests: a console program, run under Wine in the
// program's prefix, that works the program's windows on behalf of the harness.
// It reads one command per line from stdin (UTF-8) and answers each with exactly
// one line on stdout (see reply.h), flushed at once.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tests/e2e/driver/command.h"
#include "tests/e2e/driver/dialog_commands.h"
#include "tests/e2e/driver/process_commands.h"
#include "tests/e2e/driver/system_menu.h"
#include "tests/e2e/driver/window_commands.h"

namespace {

const Command kCommands[] = {
    {"attach", Attach},
    {"text", GetText},
    {"enabled", IsEnabled},
    {"modified", EditModified},
    {"click", Click},
    {"select", SelectEntry},
    {"selection", GetSelection},
    {"entry", GetEntry},
    {"settext", SetText},
    {"focus", GetFocus},
    {"key", PressKey},
    {"press", PressKeyboardKey},
    {"syscommand", SystemCommand},
    {"rect", GetRect},
    {"exited", WaitExit},
    {"box", DescribeBox},
    {"box_press", PressBox},
    {"describe", DescribeAttached},
    {"windows", ListWindows},
    {"dialog", FindDialog},
    {"dialog_press", PressDialog},
    {"stats", ProcessStatistics},
    {"menu", FindMenuPopup},
    {"sysmenu_matches", CompareSystemMenu},
};

Reply Answer(Target& target, const std::string& line) {
  Arguments args(line);
  for (const Command& command : kCommands) {
    if (args.name() != command.name) continue;
    bool needs_window = args.name() != "attach";
    if (needs_window && !target.main) return Reply::Error("not attached");
    try {
      return command.handler(target, args);
    } catch (const std::exception& e) {
      return Reply::Error(std::string("bad arguments: ") + e.what());
    }
  }
  return Reply::Error("unknown command " + args.name());
}

// One input line without its line end; false at the end of the input.
bool ReadLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return c != EOF || !line.empty();
}

}  // namespace

int main() {
  // Bytes in, bytes out: the C runtime must not turn line ends into CR LF.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  Target target;
  std::string line;
  while (ReadLine(line)) {
    if (line == "quit") break;
    std::string reply = Answer(target, line).line();
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return 0;
}
