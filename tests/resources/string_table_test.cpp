/*
 * Checks each expected string in two ways: by decoding the string table block by hand, and through
 * LoadStringW. The first pins the language, the second shows that the system's own lookup gives
 * the same text. Both sides are compared as UTF-8 so that failures print readably.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "resource_reader.h"
#include "ui/resource_ids.h"

namespace {

struct StringCase {
  UINT id;
  const wchar_t* text;
};

const StringCase kStrings[] = {
    {IDS_ABOUT_ITEM, L"关于 Tavrin(&A)..."},
    {IDS_SOCKETS_FAILED, L"Windows 通信端口初始化失败。"},
};

// A string table block holds 16 counted UTF-16 strings; string n lives in
// block n / 16 + 1 at position n % 16.
std::wstring FromChineseBlock(UINT id) {
  ResourceBytes block = FindChineseResource(RT_STRING, static_cast<WORD>(id / 16 + 1));
  if (block.data == nullptr) return L"<no block in language 2052>";
  ResourceReader reader(block);
  // Each string is a length word and that many two-byte units, so a length of 3 skips 6 bytes; an
  // unused position has length 0.
  for (UINT position = 0; position < id % 16; ++position) reader.Skip(2u * reader.Word());
  std::wstring text(reader.Word(), L'\0');
  for (wchar_t& unit : text) unit = static_cast<wchar_t>(reader.Word());
  return reader.Overrun() ? L"<truncated block>" : text;
}

std::wstring Loaded(UINT id) {
  const wchar_t* text = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself, which need
  // not be zero-terminated, hence the explicit length.
  int length = LoadStringW(TestedModule(), id, reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

TEST(StringTable, HoldsTheAboutItemAndTheStartUpFailureText) {
  for (const StringCase& entry : kStrings) {
    EXPECT_EQ(Utf8(FromChineseBlock(entry.id)), Utf8(entry.text)) << "string " << entry.id;
    EXPECT_EQ(Utf8(Loaded(entry.id)), Utf8(entry.text)) << "LoadStringW " << entry.id;
  }
}

}  // namespace
