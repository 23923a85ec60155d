// The driver's line protocol: one command per input line, one reply per command.
// A reply is "ok" or "error", then its fields, each after a tab; a field's
// backslashes, tabs, carriage returns and line feeds are written as \\ \t \r \n
// so that every reply stays on one line.
#pragma once

#include <string>
#include <vector>

std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

class Reply {
 public:
  static Reply Ok() { return Reply("ok"); }
  static Reply Error(const std::string& why) { return Reply("error").Add(why); }
  // The failing call's name with the thread's last error code.
  static Reply SystemError(const char* call);

  Reply& Add(const std::string& field);
  Reply& Add(const std::wstring& field) { return Add(WideToUtf8(field)); }
  Reply& Add(long long number) { return Add(std::to_string(number)); }

  const std::string& line() const { return line_; }

 private:
  explicit Reply(const char* status) : line_(status) {}
  std::string line_;
};
