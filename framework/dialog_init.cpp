/*
 * Splits packed dialog data into records, stopping at a zero control id or the first record that
 * does not fit, and keeps those already read.
 */
#include "framework/dialog_init.h"

#include <cstring>

namespace framework {
namespace {

constexpr std::size_t kRecordHeaderSize = 8;

template <class T>
T ReadLittleEndian(const BYTE* at) {
  T value;
  // Text of odd length leaves the next record unaligned, so the value is copied out, not read
  // through a cast pointer.
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

std::vector<DialogInitRecord> ParseDialogInit(const BYTE* data, std::size_t size) {
  std::vector<DialogInitRecord> records;
  std::size_t offset = 0;
  while (size - offset >= sizeof(WORD)) {
    const WORD controlId = ReadLittleEndian<WORD>(data + offset);
    if (controlId == 0 || size - offset < kRecordHeaderSize) break;
    const WORD message = ReadLittleEndian<WORD>(data + offset + 2);
    const DWORD length = ReadLittleEndian<DWORD>(data + offset + 4);
    offset += kRecordHeaderSize;
    // Comparing with the bytes left avoids overflow in offset + length.
    if (length > size - offset) break;
    const char* text = reinterpret_cast<const char*>(data + offset);
    records.push_back({controlId, message, std::string(text, strnlen(text, length))});
    offset += length;
  }
  return records;
}

}  // namespace framework
