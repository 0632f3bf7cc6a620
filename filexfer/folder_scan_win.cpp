/*
 * Lists one folder with the Win32 find calls, handing each name to the visitor without entering
 * subfolders itself.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "filexfer/folder_scan.h"

const char FOLDER_SEPARATOR = '\\';

bool folder_scan(const char* folder, void (*visit)(void* arg, const char* name), void* arg) {
  const size_t n = strlen(folder);
  const bool ends_with_separator = n > 0 && (folder[n - 1] == '\\' || folder[n - 1] == '/');
  char pattern[MAX_PATH + 8];
  const int written = snprintf(pattern, sizeof pattern, "%s%s*.*", folder, ends_with_separator ? "" : "\\");
  if (written < 0 || written >= static_cast<int>(sizeof pattern)) return false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    // A visitor that descends into folders would otherwise walk this folder or its parent again;
    // `continue` still runs FindNextFileA in the loop's condition.
    if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
    visit(arg, found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}
