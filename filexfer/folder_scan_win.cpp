#include "filexfer/folder_scan.h"
#include "platform/long_path.h"

const char FOLDER_SEPARATOR = '\\';

bool folder_scan(const char* folder, void (*visit)(void* arg, const char* name, bool representable), void* arg) {
  return lp_scan_folder(folder, visit, arg);
}
