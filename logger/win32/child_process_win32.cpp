// A command on Win32: %ComSpec% /d /s /c "COMMAND" (cmd.exe without its AutoRun,
// the command's text left as it is), in a job object so that ending it ends what
// it started, with the variables in its environment block. It inherits no handle
// of the logger's: it writes on the logger's console, if there is one.
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "logger/core/child_process.h"
#include "logger/win32/system_error.h"

namespace tavrin_log {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

// Names of the environment are not case-sensitive on Windows.
bool SameName(const std::wstring& entry, const std::wstring& name) {
  if (entry.size() <= name.size() || entry[name.size()] != L'=') return false;
  return std::equal(name.begin(), name.end(), entry.begin(), [](wchar_t a, wchar_t b) {
    return std::towupper(a) == std::towupper(b);
  });
}

// The process's environment without the given names, then the given variables,
// as an environment block: each "NAME=value" ended by a nul, and one more at the end.
std::wstring EnvironmentBlock(const EnvironmentVariables& variables) {
  std::vector<std::wstring> names;
  for (const auto& variable : variables) names.push_back(Wide(variable.first));
  std::wstring block;
  wchar_t* const strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    const std::wstring text(entry);
    const bool replaced = std::any_of(names.begin(), names.end(),
                                      [&](const std::wstring& name) { return SameName(text, name); });
    if (!replaced) block += text + L'\0';
  }
  if (strings != nullptr) FreeEnvironmentStringsW(strings);
  for (const auto& variable : variables)
    block += Wide(variable.first) + L'=' + Wide(variable.second) + L'\0';
  block += L'\0';
  return block;
}

std::wstring Shell() {
  wchar_t path[MAX_PATH];
  const DWORD size = GetEnvironmentVariableW(L"ComSpec", path, MAX_PATH);
  if (size > 0 && size < MAX_PATH) return path;
  return L"cmd.exe";
}

class Win32ChildProcess : public ChildProcess {
 public:
  ~Win32ChildProcess() override {
    if (process_ != nullptr) Kill();
    if (job_ != nullptr) CloseHandle(job_);
  }

  bool Start(const std::string& command, const EnvironmentVariables& variables,
             std::string& error) override {
    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_ == nullptr) return Fail("a job object", error);
    // What is left in the job ends with the logger's process, however that ends.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    const std::wstring shell = Shell();
    std::wstring line = L"\"" + shell + L"\" /d /s /c \"" + Wide(command) + L"\"";
    std::wstring environment = EnvironmentBlock(variables);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(shell.c_str(), &line[0], nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, &environment[0], nullptr,
                        &startup, &started))
      return Fail("cmd", error);
    process_ = started.hProcess;
    // In the job before it runs, so that all it starts is in the job too.
    AssignProcessToJobObject(job_, process_);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    return true;
  }

  bool Wait(std::chrono::milliseconds timeout, std::string& failure) override {
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
      return false;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    failure = code == 0 ? std::string() : "exited with code " + std::to_string(code);
    CloseHandle(process_);
    process_ = nullptr;
    return true;
  }

  bool Lingers() override {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION job = {};
    return job_ != nullptr &&
           QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &job, sizeof job,
                                     nullptr) &&
           job.ActiveProcesses > 0;
  }

  void Kill() override {
    if (job_ != nullptr) TerminateJobObject(job_, 1);
    if (process_ == nullptr) return;
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
  }

 private:
  static bool Fail(const char* what, std::string& error) {
    error = std::string(what) + ": " + SystemErrorText(GetLastError());
    return false;
  }

  HANDLE job_ = nullptr;
  HANDLE process_ = nullptr;
};

}  // namespace

std::unique_ptr<ChildProcess> MakeChildProcess() {
  return std::make_unique<Win32ChildProcess>();
}

// The jobs end as the process does (kill on close).
void EndEveryCommand() {}

}  // namespace tavrin_log
