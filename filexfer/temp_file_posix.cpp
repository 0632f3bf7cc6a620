// The temporary file of a file being received, in the native build.
#include <cstdio>
#include <cstdlib>

#include "filexfer/receive_state.h"

bool xfer_temp_file(const char* folder, char* out, int capacity) {
  const int n = snprintf(out, static_cast<size_t>(capacity), "%s/VskXXXXXX", folder[0] ? folder : ".");
  if (n < 0 || n >= capacity) return false;
  const int fd = mkstemp(out);
  if (fd < 0) return false;
  FILE* made = fdopen(fd, "wb");
  if (made) fclose(made);
  return made != nullptr;
}
