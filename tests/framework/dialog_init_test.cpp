// Reading dialog initialisation data: every well-formed record, in order,
// and never a byte past the end of the block, however it is cut.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/dialog_init.h"

namespace {

using framework::DialogInitRecord;
using framework::ParseDialogInit;

using Bytes = std::vector<BYTE>;

// Writes one record: identifier, message and length in 2, 2 and 4 little-endian bytes, then the
// data. Identifier 1000 (0x03E8) becomes E8 03. The length is written as given and need not match
// the data, which lets the tests build false records.
void AppendRecord(Bytes& block, WORD id, WORD message, DWORD length, const std::string& data) {
  const BYTE header[8] = {BYTE(id), BYTE(id >> 8), BYTE(message), BYTE(message >> 8),
                          BYTE(length), BYTE(length >> 8), BYTE(length >> 16), BYTE(length >> 24)};
  block.insert(block.end(), header, header + 8);
  block.insert(block.end(), data.begin(), data.end());
}

// The length counts the text's terminating zero: "COM1" has length 5 and takes 13 bytes with its
// header. The end marker is a zero word where the next identifier would stand.
Bytes Block(std::initializer_list<std::pair<WORD, std::string>> records, bool endMarker) {
  Bytes block;
  for (const auto& [id, text] : records)
    AppendRecord(block, id, framework::kDialogInitAddString, DWORD(text.size() + 1),
                 text + std::string(1, '\0'));
  if (endMarker) block.insert(block.end(), {0, 0});
  return block;
}

// Places the block so that it ends right where readable memory ends: any
// read past its end faults.
class FencedBlock {
public:
  // The second page is made inaccessible and the block is pushed up against it: with 4096-byte
  // pages a 13-byte block starts at offset 4083. A block must fit into one page. An empty one
  // starts at the fence itself, so reading even one byte faults.
  explicit FencedBlock(const Bytes& block) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    m_pageSize = system.dwPageSize;
    m_memory = static_cast<BYTE*>(
        VirtualAlloc(NULL, 2 * m_pageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD previous;
    VirtualProtect(m_memory + m_pageSize, m_pageSize, PAGE_NOACCESS, &previous);
    m_data = m_memory + m_pageSize - block.size();
    if (!block.empty()) std::memcpy(m_data, block.data(), block.size());
    m_size = block.size();
  }
  ~FencedBlock() { VirtualFree(m_memory, 0, MEM_RELEASE); }

  std::vector<DialogInitRecord> Parse() const { return ParseDialogInit(m_data, m_size); }

private:
  DWORD m_pageSize;
  BYTE* m_memory;
  BYTE* m_data;
  std::size_t m_size;
};

std::vector<std::string> Texts(const std::vector<DialogInitRecord>& records) {
  std::vector<std::string> texts;
  for (const DialogInitRecord& record : records) texts.push_back(record.text);
  return texts;
}

TEST(DialogInit, ReadsRecordsInOrderUpToTheEndMarker) {
  Bytes block = Block({{1000, "COM1"}, {1000, "COM10"}, {1001, "端口"}}, true);
  // A complete record behind the marker, which must not appear in the result.
  AppendRecord(block, 1000, framework::kDialogInitAddString, 5, std::string("LATE", 5));
  const std::vector<DialogInitRecord> records = FencedBlock(block).Parse();
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ((std::vector<std::string>{"COM1", "COM10", "端口"}), Texts(records));
  EXPECT_EQ(1001, records[2].controlId);
  EXPECT_EQ(framework::kDialogInitAddString, records[2].message);
}

TEST(DialogInit, EveryCutOfTheBlockKeepsTheWholeRecordsBeforeIt) {
  const Bytes whole = Block({{1000, "COM1"}, {1000, "COM2"}}, false);
  const std::size_t recordSize = 8 + 5;
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + size);
    SCOPED_TRACE("block of " + std::to_string(size) + " bytes");
    // A record takes 13 bytes, so cuts of 0 to 12 bytes give no record, 13 to 25 give one and 26
    // give both.
    EXPECT_EQ(size / recordSize, FencedBlock(cut).Parse().size());
  }
}

TEST(DialogInit, RecordLengthsThatRunPastTheBlockEndTheReading) {
  // Only 4 bytes follow the second header. The small lengths overrun the block slightly; the huge
  // ones would wrap a careless 32-bit sum of offset and length back into range.
  for (DWORD claimed : {DWORD{6}, DWORD{40}, DWORD{0x7FFFFFFF}, DWORD{0xFFFFFFFF}}) {
    Bytes block = Block({{1000, "COM1"}}, false);
    AppendRecord(block, 1000, framework::kDialogInitAddString, claimed, "COM2");
    SCOPED_TRACE(claimed);
    EXPECT_EQ((std::vector<std::string>{"COM1"}), Texts(FencedBlock(block).Parse()));
  }
}

TEST(DialogInit, TextWithoutTerminatingZeroEndsWithItsRecord) {
  Bytes block;
  AppendRecord(block, 1000, framework::kDialogInitAddString, 4, "COM7");
  // A record of length 0 at the very end still counts, with an empty text.
  AppendRecord(block, 1000, framework::kDialogInitAddString, 0, "");
  EXPECT_EQ((std::vector<std::string>{"COM7", ""}), Texts(FencedBlock(block).Parse()));
}

}  // namespace
