// The text of a Win32 error code, for the logger's messages on stderr and in the file.
#pragma once

#include <string>

#include <windows.h>

namespace tavrin_log {

// "The system cannot find the file specified. (error 2)": the system's own text
// in English where the system has it, else in its own language, and the code.
std::string SystemErrorText(DWORD error);

}  // namespace tavrin_log
