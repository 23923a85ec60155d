// Counts of another process's system resources that a leak makes grow.
#pragma once

#include <windows.h>

struct ProcessCounts {
  DWORD handles;
  DWORD gdiObjects;
};

// Opens the process itself; false when it cannot be read.
bool CountProcessResources(DWORD processId, ProcessCounts& counts);
