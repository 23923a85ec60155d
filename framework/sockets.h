// Windows Sockets start-up for the program.
#pragma once

#include <windows.h>

struct WSAData;

// Starts Windows Sockets for the life of the process (version 2.2) and fills
// lpwsaData when given; non-zero on success.
BOOL AfxSocketInit(WSAData* lpwsaData = NULL);
