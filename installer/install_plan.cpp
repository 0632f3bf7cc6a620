#include "installer/install_plan.h"

#include <cstdio>
#include <cstring>

const char* const INSTALL_FILES[INSTALL_FILE_COUNT] = {
    "Vesk.exe",   "vesktips.deu", "veskhelp.eng", "vesktips.eng", "vesktips.esp", "vesktips.fra",
    "vesk.gif",   "vesk.htm",     "CREDITS.txt",  "README.txt",   "README.html",  "WHATSNEW.txt",
    "filein.wav", "mesgin.wav",   "ringin.wav",   "ringout.wav",
};

const char* const INSTALL_RUNNING_WINDOW = "Vesk:ipc:54637";
const char* const INSTALL_RUNNING_QUESTION = "This will shutdown Vesk";

namespace {
bool fitted(int written, size_t capacity, char* out) {
  // snprintf returns the length it needed without the terminator, so a result equal to capacity is
  // already too long.
  if (written >= 0 && static_cast<size_t>(written) < capacity) return true;
  if (capacity > 0) out[0] = '\0';
  return false;
}
}  // namespace

bool install_folder_complete(const char* chosen, char* out, size_t capacity) {
  const char* base = chosen && chosen[0] ? chosen : "C:\\Program Files";
  const size_t length = strlen(base);
  // base is never empty here, so the index is valid. "D:\Apps" becomes "D:\Apps\Vesk", and "D:\"
  // becomes "D:\Vesk".
  const char last = base[length - 1];
  const char* separator = last == '\\' || last == '/' ? "" : "\\";
  return fitted(snprintf(out, capacity, "%s%sVesk", base, separator), capacity, out);
}

bool install_path_join(const char* folder, const char* name, char* out, size_t capacity) {
  return fitted(snprintf(out, capacity, "%s\\%s", folder, name), capacity, out);
}

const char* install_start_arguments(bool tray) { return tray ? " /v2" : ""; }

bool install_folder_usable(unsigned mode) {
  const unsigned needed = 0x4000u | 0x100u | 0x80u;
  // Comparing with the whole mask demands all three bits; testing for non-zero would accept any
  // one.
  return (mode & needed) == needed;
}
