/*
 * Splits a command line at spaces and remembers where each word began, so that an argument can be
 * read as a word, a number or the untouched rest of the line.
 */
#include "tests/e2e/driver/command.h"

#include <stdexcept>

Arguments::Arguments(const std::string& line) : line_(line) {
  size_t at = 0;
  while (at < line_.size()) {
    size_t start = line_.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    size_t end = line_.find(' ', start);
    if (end == std::string::npos) end = line_.size();
    words_.push_back(line_.substr(start, end - start));
    starts_.push_back(start);
    at = end;
  }
  // A blank line still gets one empty word: name() then has something to return and count() gives
  // 0 instead of wrapping around.
  if (words_.empty()) words_.push_back("");
}

long Arguments::Number(size_t n) const {
  const std::string& word = Word(n);
  size_t used = 0;
  // Base 0 takes the prefix into account: "0x10" gives 16, "010" gives 8.
  long value = std::stol(word, &used, 0);
  if (used != word.size()) throw std::invalid_argument("not a number: " + word);
  return value;
}

std::wstring Arguments::TextFrom(size_t n) const {
  if (n >= words_.size()) return {};
  return Utf8ToWide(line_.substr(starts_.at(n)));
}
