// Where the program's resources live: all of them are in the executable.
#pragma once

#include <windows.h>

// The module that holds resource lpszName of type lpszType.
HINSTANCE AfxFindResourceHandle(LPCSTR lpszName, LPCSTR lpszType);

namespace framework {
// The module the framework loads dialogs, strings and dialog data from.
HINSTANCE ResourceModule();
}  // namespace framework
