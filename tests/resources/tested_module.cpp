/*
 * Holds the one module and path the resource tests work on, and finds resources in it.
 * SelectModuleFile has to run before anything asks for them; otherwise both mean the running
 * program, whose path is looked up once and kept. Resource bytes are handed out as pointers into
 * the loaded module, which is not freed here.
 */
#include "tested_module.h"

#include <vector>

namespace {

HMODULE selected_module = nullptr;
std::wstring selected_path;

std::wstring OwnPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A length equal to the buffer size means the path was cut off, so the buffer doubles, 260 to
    // 520 and so on, until it fits.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

bool SelectModuleFile(const std::wstring& path) {
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return false;
  selected_module = module;
  selected_path = path;
  return true;
}

HMODULE TestedModule() {
  return selected_module != nullptr ? selected_module : GetModuleHandleW(nullptr);
}

const std::wstring& TestedModulePath() {
  if (selected_path.empty()) selected_path = OwnPath();
  return selected_path;
}

ResourceBytes FindChineseResource(LPCWSTR type, WORD name) {
  HMODULE module = TestedModule();
  HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(name), kChineseSimplified);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return {};
  return {static_cast<const std::uint8_t*>(LockResource(loaded)), SizeofResource(module, found)};
}

std::string Utf8(const std::wstring& text) {
  // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                      nullptr, nullptr);
  return result;
}
