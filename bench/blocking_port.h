// The benchmark floors' port: COM<n> at 9600 8N1, read with blocking ReadFile calls.
#pragma once

#include <windows.h>

// INVALID_HANDLE_VALUE if the port cannot be opened or configured.
HANDLE OpenBlockingPort(int portNumber);
