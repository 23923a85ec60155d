// A command on a POSIX system: /bin/sh -c COMMAND by posix_spawn, in a process
// group of its own so that ending it ends what it started, with the signals the
// logger blocks or ignores given back their defaults, and none of the logger's
// descriptors but stdin (/dev/null), stdout and stderr (both the logger's stderr).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "logger/core/child_process.h"

extern char** environ;

namespace tavrin_log {
namespace {

// The process's environment without the given names, then the given variables.
std::vector<std::string> Environment(const EnvironmentVariables& variables) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const auto& variable : variables) {
      const std::string& name = variable.first;
      replaced = replaced || (std::strncmp(*entry, name.c_str(), name.size()) == 0 &&
                              (*entry)[name.size()] == '=');
    }
    if (!replaced) entries.emplace_back(*entry);
  }
  for (const auto& variable : variables) entries.push_back(variable.first + "=" + variable.second);
  return entries;
}

std::string Failure(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::string();
    return "exited with code " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "ended with status " + std::to_string(status);
}

class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// The process groups of the commands that may still have processes in them,
// for a second stop request to end from the signals' thread.
struct LiveGroups {
  std::mutex mutex;
  std::set<pid_t> groups;
};

LiveGroups& Live() {
  static auto* live = new LiveGroups;  // never destroyed: the signals' thread outlives main
  return *live;
}

class PosixChildProcess : public ChildProcess {
 public:
  ~PosixChildProcess() override {
    if (pid_ > 0) Kill();
    Forget();
  }

  bool Start(const std::string& command, const EnvironmentVariables& variables,
             std::string& error) override {
    const std::vector<std::string> environment = Environment(variables);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    char shell[] = "/bin/sh";
    char option[] = "-c";
    char* argv[] = {shell, option, const_cast<char*>(command.c_str()), nullptr};
    const SpawnSettings settings;
    const int result =
        posix_spawn(&pid_, shell, settings.actions(), settings.attributes(), argv, envp.data());
    if (result != 0) {
      pid_ = 0;
      error = std::string("/bin/sh: ") + std::strerror(result);
      return false;
    }
    group_ = pid_;  // the shell leads a group of its own
    const std::lock_guard<std::mutex> lock(Live().mutex);
    Live().groups.insert(group_);
    return true;
  }

  // Looks for the end a few times a second at most: a command's end is no
  // reading, and a thread per board does the waiting.
  bool Wait(std::chrono::milliseconds timeout, std::string& failure) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
      int status = 0;
      const pid_t ended = waitpid(pid_, &status, WNOHANG);
      if (ended == pid_) {
        pid_ = 0;
        failure = Failure(status);
        return true;
      }
      if (ended < 0 && errno != EINTR) {
        pid_ = 0;
        failure = std::string("could not be waited for: ") + std::strerror(errno);
        return true;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
  }

  // The group's id stays taken while a process is in it, so it names no
  // other process's group.
  bool Lingers() override {
    if (group_ <= 0) return false;
    if (kill(-group_, 0) == 0 || errno == EPERM) return true;
    Forget();
    return false;
  }

  void Kill() override {
    if (group_ > 0) kill(-group_, SIGKILL);
    Forget();
    if (pid_ <= 0) return;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }

 private:
  void Forget() {
    if (group_ <= 0) return;
    const std::lock_guard<std::mutex> lock(Live().mutex);
    Live().groups.erase(group_);
    group_ = 0;
  }

  pid_t pid_ = 0;    // until it is waited for
  pid_t group_ = 0;  // until it is known empty or ended
};

}  // namespace

void EndEveryCommand() {
  const std::lock_guard<std::mutex> lock(Live().mutex);
  for (const pid_t group : Live().groups) kill(-group, SIGKILL);
}

std::unique_ptr<ChildProcess> MakeChildProcess() {
  return std::make_unique<PosixChildProcess>();
}

}  // namespace tavrin_log
