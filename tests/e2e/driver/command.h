// One parsed input line and the table entry that answers it.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/driver/reply.h"
#include "tests/e2e/driver/target.h"

class Arguments {
 public:
  explicit Arguments(const std::string& line);

  const std::string& name() const { return words_.at(0); }
  size_t count() const { return words_.size() - 1; }
  // The n-th argument (from 1); throws std::out_of_range when it is missing.
  const std::string& Word(size_t n) const { return words_.at(n); }
  long Number(size_t n) const;
  // The n-th argument and everything after it, as typed (texts with spaces).
  std::wstring TextFrom(size_t n) const;

 private:
  std::string line_;
  std::vector<std::string> words_;
  std::vector<size_t> starts_;
};

using CommandHandler = Reply (*)(Target& target, const Arguments& args);

struct Command {
  const char* name;
  CommandHandler handler;
};
