/*
 * Converts text between UTF-16 and UTF-8 and builds the driver's reply lines. Wide fields pass
 * through WideToUtf8 on their way to Add, which escapes each field as it appends it, so a tab
 * inside a field cannot be read as the start of the next one.
 */
#include "tests/e2e/driver/reply.h"

#include <windows.h>

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  // With no buffer the call only returns the byte count; the explicit length keeps a terminating
  // zero out of it.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                 nullptr, 0, nullptr, nullptr);
  std::string bytes(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                      nullptr, nullptr);
  return bytes;
}

std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                 nullptr, 0);
  std::wstring wide(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

Reply Reply::SystemError(const char* call) {
  return Error(std::string(call) + " failed with " + std::to_string(GetLastError()));
}

// The field "a", tab, "b" is appended as a real tab, then a\tb with the tab spelled out.
Reply& Reply::Add(const std::string& field) {
  line_ += '\t';
  for (char c : field) {
    switch (c) {
      case '\\': line_ += "\\\\"; break;
      case '\t': line_ += "\\t"; break;
      case '\r': line_ += "\\r"; break;
      case '\n': line_ += "\\n"; break;
      default: line_ += c;
    }
  }
  return *this;
}
