// The program's narrow texts are code page 936 wherever it runs; windows
// take UTF-16. Every conversion between the two goes through here, so that
// Chinese texts read correctly whatever the system's ANSI code page is.
#pragma once

#include <string>
#include <string_view>

namespace framework {

constexpr unsigned kNarrowCodePage = 936;

std::wstring WideFromNarrow(std::string_view text);
std::string NarrowFromWide(std::wstring_view text);

}  // namespace framework
