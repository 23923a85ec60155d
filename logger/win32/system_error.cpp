#include "logger/win32/system_error.h"

namespace tavrin_log {
namespace {

// The messages of the logger around this text are English; a system in another
// language may lack the English table, and then gives its own.
std::string FormatSystemMessage(DWORD error, WORD language) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, language, reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0) return {};
  std::string message(text, length);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace

std::string SystemErrorText(DWORD error) {
  std::string message = FormatSystemMessage(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (message.empty()) message = FormatSystemMessage(error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
  if (message.empty()) return "error " + std::to_string(error);
  return message + " (error " + std::to_string(error) + ")";
}

}  // namespace tavrin_log
