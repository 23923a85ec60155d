/*
 * Walks the tested module's resources with the nested Win32 enumerations (types, then names, then
 * languages) and compares what it finds with a fixed list. The LONG_PTR argument carries a pointer
 * to one Inventory through all three callbacks, and only the innermost inserts into it. An entry
 * is a "type/name/language" string, so a missing, extra or wrongly tagged resource shows up as a
 * difference between two sets.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "tested_module.h"
#include "ui/resource_ids.h"

namespace {

// An integer id is a number stored in a pointer, so it must be printed and not dereferenced.
std::string IdText(LPCWSTR id) {
  return IS_INTRESOURCE(id) ? std::to_string(reinterpret_cast<ULONG_PTR>(id))
                            : "\"" + Utf8(id) + "\"";
}

using Inventory = std::set<std::string>;

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR found) {
  reinterpret_cast<Inventory*>(found)->insert(IdText(type) + "/" + IdText(name) + "/" +
                                              std::to_string(language));
  // TRUE asks for the next item; FALSE would end the enumeration early.
  return TRUE;
}

BOOL CALLBACK AddName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found) {
  EnumResourceLanguagesW(module, type, name, AddLanguage, found);
  return TRUE;
}

BOOL CALLBACK AddType(HMODULE module, LPWSTR type, LONG_PTR found) {
  EnumResourceNamesW(module, type, AddName, found);
  return TRUE;
}

std::string Entry(LPCWSTR type, WORD name) {
  return IdText(type) + "/" + std::to_string(name) + "/" + std::to_string(kChineseSimplified);
}

// Every resource is Chinese (Simplified), and there is nothing beyond the
// program's own: no menu, accelerators or manifest slipped in by a tool.
TEST(ResourceInventory, HoldsExactlyTheProgramsResourcesAllInLanguage2052) {
  Inventory found;
  EnumResourceTypesW(TestedModule(), AddType, reinterpret_cast<LONG_PTR>(&found));
  // Strings are listed by block of sixteen ids: an id of 100 would appear as block 100 / 16 + 1 =
  // 7.
  const Inventory expected = {
      Entry(RT_DIALOG, IDD_ABOUT),      Entry(RT_DIALOG, IDD_METER),
      Entry(MAKEINTRESOURCEW(240), IDD_METER),
      Entry(RT_STRING, IDS_ABOUT_ITEM / 16 + 1),
      Entry(RT_GROUP_ICON, IDI_APP),    Entry(RT_ICON, 1),
      Entry(RT_ICON, 2),                Entry(RT_BITMAP, IDB_BOARD),
      Entry(RT_VERSION, 1),
  };
  EXPECT_EQ(found, expected);
}

}  // namespace
