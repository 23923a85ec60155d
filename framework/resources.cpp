/*
 * Answers each resource lookup with the module of the process's executable.
 */
#include "framework/resources.h"

HINSTANCE AfxFindResourceHandle(LPCSTR, LPCSTR) { return framework::ResourceModule(); }

namespace framework {
HINSTANCE ResourceModule() { return GetModuleHandleW(NULL); }
}  // namespace framework
