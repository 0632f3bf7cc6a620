// The temporary file of a file being received: Windows' unique names.
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "filexfer/receive_state.h"

bool xfer_temp_file(const char* folder, char* out, int capacity) {
  char name[MAX_PATH + 1];
  if (GetTempFileNameA(folder[0] ? folder : ".", "Vsk", 0, name) == 0) {
    errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EACCES;
    return false;
  }
  const int n = snprintf(out, static_cast<size_t>(capacity), "%s", name);
  if (n < 0 || n >= capacity) {
    DeleteFileA(name);
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}
