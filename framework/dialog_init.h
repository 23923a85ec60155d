// Dialog initialisation data (DLGINIT, resource type 240, named like its
// dialog template): messages that fill a dialog's controls as it opens.
// Each record is a 16-bit control id, a 16-bit message code, a 32-bit data
// length and the data; a control id of 0 ends the block.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace framework {

constexpr WORD kDialogInitResourceType = 240;
// Message codes in the records are the 16-bit Windows numbers.
constexpr WORD kDialogInitAddString = 0x0403;  // CB_ADDSTRING

struct DialogInitRecord {
  WORD controlId;
  WORD message;
  std::string text;  // narrow text, up to its terminating zero
};

// The records of a block of size bytes. Reading stops at the end marker, at
// the end of the block, or before a record that would run past the block.
std::vector<DialogInitRecord> ParseDialogInit(const BYTE* data, std::size_t size);

}  // namespace framework
