/*
 * Starts Winsock and, only if that succeeds, registers the matching WSACleanup for normal process
 * exit.
 */
#include <winsock2.h>

#include "framework/sockets.h"

#include <cstdlib>

namespace {
void EndSockets() { WSACleanup(); }
}  // namespace

BOOL AfxSocketInit(WSAData* lpwsaData) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return FALSE;
  std::atexit(&EndSockets);
  if (lpwsaData != NULL) *lpwsaData = data;
  return TRUE;
}
