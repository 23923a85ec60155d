/*
 * Fetches the tested file's version block through the system's version API, parses it into a tree
 * of nodes and checks the fixed part, the string entries and the translation. SetUp repeats the
 * fetch and the parse for each test, and the tests only read root_. The nodes own copies of their
 * keys and values, so the tree does not point into bytes_.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "resource_reader.h"

namespace {

// One node of the version block: length, value length, type, key, value and
// child nodes, each part on a 32-bit boundary.
struct VersionNode {
  std::wstring key;
  std::uint16_t type = 0;  // 1: the value is text
  // The bytes as stored; TextOf turns them into a string when they are text.
  std::vector<std::uint8_t> value;
  std::vector<VersionNode> children;
};

// Three 16-bit words: length, value length and type.
constexpr std::size_t kNodeHeaderSize = 6;

// Reads the node at the reader's offset and, by recursion, its children. The length counts from
// the node's first byte and includes the children, which is why start is noted before anything is
// read.
VersionNode ReadNode(ResourceReader& reader) {
  std::size_t start = reader.Offset();
  std::size_t length = reader.Word();
  std::uint16_t value_length = reader.Word();
  VersionNode node;
  node.type = reader.Word();
  node.key = reader.String();
  reader.AlignTo4();
  // Text values are measured in UTF-16 units and binary ones in bytes: "1, 0, 0, 1" with its zero
  // has value length 11 and takes 22 bytes.
  std::size_t value_bytes = node.type == 1 ? 2u * value_length : value_length;
  for (std::size_t index = 0; index < value_bytes; ++index) node.value.push_back(reader.Byte());
  reader.AlignTo4();
  // Whatever the length still covers after the value is a run of child nodes.
  while (length >= kNodeHeaderSize && reader.Offset() < start + length && !reader.Overrun()) {
    node.children.push_back(ReadNode(reader));
    reader.AlignTo4();
  }
  // Passes over any rest of this node, so that the parent goes on at the next sibling.
  reader.SkipTo(start + length);
  return node;
}

std::wstring TextOf(const VersionNode& node) {
  std::wstring text;
  // Joins byte pairs low byte first, 48 72 giving 0x7248, and stops at the first zero unit, so the
  // terminator and anything after it stay out of the text.
  for (std::size_t index = 0; index + 1 < node.value.size(); index += 2) {
    wchar_t unit = static_cast<wchar_t>(node.value[index] | node.value[index + 1] << 8);
    if (unit == L'\0') break;
    text.push_back(unit);
  }
  return text;
}

// Keeps the stored order, so comparing the result checks the order of the entries too.
std::vector<std::string> KeysOf(const VersionNode& node) {
  std::vector<std::string> keys;
  for (const VersionNode& child : node.children) keys.push_back(Utf8(child.key));
  return keys;
}

// The first child with this key, or null; the pointer is into node and lasts only as long as its
// children are left alone.
const VersionNode* Child(const VersionNode& node, const wchar_t* key) {
  for (const VersionNode& child : node.children) {
    if (child.key == key) return &child;
  }
  return nullptr;
}

// The version block as the system hands it out for the tested file.
class VersionBlock : public testing::Test {
 protected:
  void SetUp() override {
    const std::wstring& path = TestedModulePath();
    // This API reads by file path, not by module handle, hence TestedModulePath.
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_NE(size, 0u) << "no version block in " << Utf8(path);
    bytes_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, bytes_.data()));
    ResourceReader reader({bytes_.data(), bytes_.size()});
    root_ = ReadNode(reader);
    // A fatal failure in SetUp keeps the test body from running on a half-read tree.
    ASSERT_FALSE(reader.Overrun());
    ASSERT_EQ(Utf8(root_.key), "VS_VERSION_INFO");
  }

  std::vector<std::uint8_t> bytes_;
  VersionNode root_;
};

TEST_F(VersionBlock, FixedPartNamesVersion1001OfAWin32Application) {
  VS_FIXEDFILEINFO fixed{};
  // The size must match before the copy, which would otherwise read past the value or leave fields
  // unset.
  ASSERT_EQ(root_.value.size(), sizeof fixed);
  std::memcpy(&fixed, root_.value.data(), sizeof fixed);
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  // Each half packs two 16-bit numbers, high word first: 0x00010000 and 0x00000001 together are
  // 1.0.0.1.
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed.dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed.dwFileFlags, 0u);
  EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed.dwFileSubtype, 0u);
  EXPECT_EQ(fixed.dwFileDateMS, 0u);
  EXPECT_EQ(fixed.dwFileDateLS, 0u);
}

TEST_F(VersionBlock, HoldsOneChineseStringBlockWithItsEntriesInOrder) {
  EXPECT_EQ(KeysOf(root_), (std::vector<std::string>{"StringFileInfo", "VarFileInfo"}));
  const VersionNode* strings = Child(root_, L"StringFileInfo");
  ASSERT_NE(strings, nullptr);
  // Fatal because children[0] below needs this block to exist.
  ASSERT_EQ(KeysOf(*strings), std::vector<std::string>{"080404B0"});

  std::vector<std::string> entries;
  for (const VersionNode& entry : strings->children[0].children) {
    entries.push_back(Utf8(entry.key) + " = " + Utf8(TextOf(entry)));
  }
  const std::vector<std::string> expected = {
      "CompanyName = ",
      "FileDescription = " + Utf8(L"Tavrin Microsoft 基础类应用程序"),
      "FileVersion = 1, 0, 0, 1",
      "InternalName = Tavrin",
      "LegalCopyright = " + Utf8(L"版权所有 (C) 2026"),
      "LegalTrademarks = ",
      "OriginalFilename = Tavrin.EXE",
      "ProductName = " + Utf8(L"Tavrin 应用程序"),
      "ProductVersion = 1, 0, 0, 1",
  };
  EXPECT_EQ(entries, expected);
}

TEST_F(VersionBlock, TranslatesToChineseSimplifiedInUtf16) {
  const VersionNode* variables = Child(root_, L"VarFileInfo");
  ASSERT_NE(variables, nullptr);
  ASSERT_EQ(KeysOf(*variables), std::vector<std::string>{"Translation"});
  // One pair: language 0x0804, code page 0x04B0 (1200, UTF-16).
  EXPECT_EQ(variables->children[0].value, (std::vector<std::uint8_t>{0x04, 0x08, 0xB0, 0x04}));
}

}  // namespace
