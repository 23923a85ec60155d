/* A stand-in for the system's ws2_32.dll, loaded by a copy of Tavrin.exe in the
 * end-to-end tests, for what the real one does not do on demand:
 *   TAVRIN_TEST_SOCKETS=fail        WSAStartup fails (WSASYSNOTREADY).
 *   TAVRIN_TEST_SOCKETS=hold:<dir>  WSAStartup succeeds; WSACleanup, which the
 *                                   program calls as it ends, creates <dir>/ended
 *                                   and returns once <dir>/release exists (at
 *                                   most after a minute), so that the test sees
 *                                   the process in its last moments. */
/* Without the system's own declarations of these two. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

#define HOLD_PREFIX "hold:"
#define HOLD_LIMIT_MS 60000
#define POLL_MS 10

/* The start of WSADATA, all that the program reads of it. */
struct VersionWords {
  WORD wVersion;
  WORD wHighVersion;
};

static DWORD Setting(char* value, DWORD size) {
  DWORD length = GetEnvironmentVariableA("TAVRIN_TEST_SOCKETS", value, size);
  return length < size ? length : 0;
}

__declspec(dllexport) int WINAPI WSAStartup(WORD version, void* data) {
  char setting[MAX_PATH];
  struct VersionWords* words = (struct VersionWords*)data;
  Setting(setting, sizeof setting);
  if (strcmp(setting, "fail") == 0) return WSASYSNOTREADY;
  if (words != NULL) {
    words->wVersion = version;
    words->wHighVersion = MAKEWORD(2, 2);
  }
  return 0;
}

__declspec(dllexport) int WINAPI WSACleanup(void) {
  char setting[MAX_PATH];
  char path[MAX_PATH + 16];
  DWORD waited = 0;
  HANDLE marker;
  if (Setting(setting, sizeof setting) == 0 || strncmp(setting, HOLD_PREFIX, strlen(HOLD_PREFIX)) != 0)
    return 0;
  snprintf(path, sizeof path, "%s/ended", setting + strlen(HOLD_PREFIX));
  marker = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  snprintf(path, sizeof path, "%s/release", setting + strlen(HOLD_PREFIX));
  while (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES && waited < HOLD_LIMIT_MS) {
    Sleep(POLL_MS);
    waited += POLL_MS;
  }
  return 0;
}
