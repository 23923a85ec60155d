#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tested_module.h"
#include "ui/resource_ids.h"

namespace {

constexpr WORD kDialogInitType = 240;
constexpr std::uint16_t kAddString = 0x0403;  // CB_ADDSTRING
constexpr int kPortCount = 66;

void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
  for (int index = 0; index < size; ++index) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

// One record per port: control, message, 32-bit length of the text with its
// zero, the ANSI text with its zero; a 16-bit zero ends the block.
std::vector<std::uint8_t> ExpectedPortListData() {
  std::vector<std::uint8_t> bytes;
  for (int port = 1; port <= kPortCount; ++port) {
    std::string name = "COM" + std::to_string(port);
    AppendLittleEndian(bytes, IDC_PORT_LIST, 2);
    AppendLittleEndian(bytes, kAddString, 2);
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(name.size() + 1), 4);
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
  }
  AppendLittleEndian(bytes, 0, 2);
  return bytes;
}

TEST(PortListData, AddsCom1ToCom66InOrderAndEndsWithAZeroWord) {
  ResourceBytes found = FindChineseResource(MAKEINTRESOURCEW(kDialogInitType), IDD_METER);
  ASSERT_NE(found.data, nullptr) << "initialisation data of the meter dialog in language 2052";
  std::vector<std::uint8_t> actual(found.data, found.data + found.size);
  EXPECT_EQ(actual, ExpectedPortListData());
}

}  // namespace
