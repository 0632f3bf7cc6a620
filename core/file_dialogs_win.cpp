// The folder picker and the save-file picker.
#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "core/ui_win.h"

// Returns 1 with the folder ending in a separator: "C:\Data" becomes "C:\Data\", while "C:\" stays
// as it is. On cancel the result is left untouched; a path that does not fit empties it and gives
// 0.
int browse_folder(HWND owner, const char* title, char* result, size_t capacity) {
  if (!result || capacity == 0) return 0;
  HRESULT com = CoInitialize(nullptr);
  char chosen[MAX_PATH + 1] = "";
  BROWSEINFOA info;
  memset(&info, 0, sizeof info);
  info.hwndOwner = owner;
  info.pszDisplayName = chosen;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  int ok = 0;
  if (LPITEMIDLIST list = SHBrowseForFolderA(&info)) {
    if (SHGetPathFromIDListA(list, chosen) && chosen[0]) {
      size_t len = strlen(chosen);
      const char* slash = (chosen[len - 1] == '\\' || chosen[len - 1] == '/') ? "" : "\\";
      int n = snprintf(result, capacity, "%s%s", chosen, slash);
      ok = n > 0 && static_cast<size_t>(n) < capacity;
      if (!ok) result[0] = '\0';
    }
    CoTaskMemFree(list);
  }
  // Only a successful CoInitialize may be balanced. S_FALSE, for a thread that was already
  // initialised, counts as success and needs this call too.
  if (SUCCEEDED(com)) CoUninitialize();
  return ok;
}

// A proposal is split at its last backslash: "C:\a\b.txt" opens folder "C:\a" with "b.txt" filled
// in. Without any backslash the whole proposal is taken as the folder and the name starts empty.
int save_file_dialog(HWND owner, int control, const char* proposed, char* result, size_t capacity, const char* filter,
                     const char* title, DWORD extra_flags) {
  char folder[MAX_PATH + 1] = "";
  char file[MAX_PATH + 1] = "";
  if (proposed && *proposed) {
    const char* slash = strrchr(proposed, '\\');
    if (!slash) {
      snprintf(folder, sizeof folder, "%s", proposed);
    } else {
      // Keep the backslash of a drive root ("C:\").
      size_t keep = static_cast<size_t>(slash - proposed);
      if (keep == 2 && proposed[1] == ':') keep = 3;
      snprintf(folder, sizeof folder, "%.*s", static_cast<int>(keep), proposed);
      snprintf(file, sizeof file, "%s", slash + 1);
    }
  }

  OPENFILENAMEA ofn;
  memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
  ofn.lpstrTitle = title;
  // OFN_NOCHANGEDIR keeps the current folder in place, because relative names such as the default
  // ini_path are resolved against it.
  ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_CREATEPROMPT | OFN_LONGNAMES | extra_flags;
  if (!GetSaveFileNameA(&ofn)) return 0;

  if (result && capacity > 0) {
    if (strlen(file) >= capacity) return 0;  // never hand back half a path
    snprintf(result, capacity, "%s", file);
  }
  if (control) SetDlgItemTextA(owner, control, file);
  return 1;
}
