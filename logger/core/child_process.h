// A command run through the system's shell (/bin/sh -c, or cmd /c on Windows)
// with variables added to its environment, never into its text; each platform
// build supplies its own.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavrin_log {

using EnvironmentVariables = std::vector<std::pair<std::string, std::string>>;

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;

  // Starts command with the process's environment and these variables (they
  // replace any of the same name); its output goes to the logger's stderr, its
  // input is empty. False with a message when it cannot start.
  virtual bool Start(const std::string& command, const EnvironmentVariables& variables,
                     std::string& error) = 0;

  // Waits at most timeout for its end. True when it ended; failure then tells how
  // it failed ("exited with code 3"), empty when it succeeded.
  virtual bool Wait(std::chrono::milliseconds timeout, std::string& failure) = 0;

  // Whether what it started still runs after its own end (`sleep 60 &`): its
  // process group, or job on Windows. What left the group (setsid) is its own.
  virtual bool Lingers() = 0;

  // Ends it at once, with whatever it started that is still in its group, and
  // waits for its end.
  virtual void Kill() = 0;
};

std::unique_ptr<ChildProcess> MakeChildProcess();

// Ends what every command started, at once and without waiting: the program
// is about to end on a second stop request.
void EndEveryCommand();

}  // namespace tavrin_log
