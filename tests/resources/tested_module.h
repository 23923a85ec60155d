// The module whose resources the tests read: by default this test program,
// which links the program's resources; or a file named on the command line
// (Tavrin.exe), loaded as a data file so that none of its code runs.
#ifndef TAVRIN_TESTS_RESOURCES_TESTED_MODULE_H
#define TAVRIN_TESTS_RESOURCES_TESTED_MODULE_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Makes the tests read the file at `path`; false if it cannot be loaded.
bool SelectModuleFile(const std::wstring& path);

HMODULE TestedModule();
const std::wstring& TestedModulePath();

// The program's resource language: Chinese (Simplified), 2052.
inline constexpr WORD kChineseSimplified = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

struct ResourceBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The resource in language 2052 only, so that a resource compiled in another
// language is reported missing instead of being found by language fallback.
ResourceBytes FindChineseResource(LPCWSTR type, WORD name);

// For readable failure messages.
std::string Utf8(const std::wstring& text);

#endif
