// The folder picker and the save-file picker.
#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "core/ui_win.h"
#include "core/wide_text_win.h"

std::wstring browse_folder_wide(HWND owner, const char* title) {
  HRESULT com = CoInitialize(nullptr);
  wchar_t chosen[MAX_PATH + 1] = L"";
  const std::wstring wide_title = wide_from_ansi(title);
  BROWSEINFOW info;
  memset(&info, 0, sizeof info);
  info.hwndOwner = owner;
  info.pszDisplayName = chosen;
  info.lpszTitle = wide_title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  std::wstring folder;
  if (LPITEMIDLIST list = SHBrowseForFolderW(&info)) {
    if (SHGetPathFromIDListW(list, chosen) && chosen[0]) {
      folder = chosen;
      if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    }
    CoTaskMemFree(list);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return folder;
}

int browse_folder(HWND owner, const char* title, char* result, size_t capacity) {
  if (!result || capacity == 0) return 0;
  const std::wstring folder = browse_folder_wide(owner, title);
  if (folder.empty()) return 0;
  BOOL lossy = FALSE;  // a name the code page cannot hold is no name for a setting
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder.c_str(), -1, result,
                                    static_cast<int>(capacity), nullptr, &lossy);
  if (n > 0 && !lossy) return 1;
  result[0] = '\0';
  alert_box(
      TEMPLATE_REPORT, owner, 0, nullptr,
      "The name of this folder has letters this system's code page lacks,\nor it is too long: please choose another.");
  return 0;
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
