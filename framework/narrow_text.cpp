/*
 * Converts text between code page 936 and UTF-16 with two API calls each way: one measures, the
 * next fills a string of that length.
 */
#include "framework/narrow_text.h"

#include <windows.h>

namespace framework {

std::wstring WideFromNarrow(std::string_view text) {
  // The API treats a zero length as an error, so empty text returns early.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(kNarrowCodePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(length, L'\0');
  MultiByteToWideChar(kNarrowCodePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string NarrowFromWide(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  // size leaves out a terminator, so length does too.
  const int length =
      WideCharToMultiByte(kNarrowCodePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(length, '\0');
  WideCharToMultiByte(kNarrowCodePage, 0, text.data(), size, narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

}  // namespace framework
