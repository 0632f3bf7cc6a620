/*
 * Wraps the shell calls behind plain char buffers and a bool result. Shortcuts are made through
 * COM, so the calling thread must have initialised it before shell_make_shortcut; WinMain does so
 * before opening the dialog.
 */
#include "installer/installer_shell_win.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

namespace {
constexpr int SHOW_MINIMIZED_NO_ACTIVATE = 7;

// Accepts null, so cleanup can run whichever step failed.
template <typename T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}
}  // namespace

bool shell_special_folder(int csidl, char* out, size_t capacity) {
  char path[MAX_PATH] = "";
  if (capacity == 0) return false;
  out[0] = '\0';
  // FALSE means that a missing folder is not created.
  if (!SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE) || path[0] == '\0') return false;
  const int written = snprintf(out, capacity, "%s", path);
  if (written < 0 || static_cast<size_t>(written) >= capacity) {
    out[0] = '\0';
    return false;
  }
  return true;
}

bool shell_choose_folder(HWND owner, char* out, size_t capacity) {
  char name[MAX_PATH] = "";
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.pszDisplayName = name;
  info.lpszTitle = "Choose a Home for Vesk";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  if (!chosen) return false;
  char path[MAX_PATH] = "";
  const bool got = SHGetPathFromIDListA(chosen, path) && path[0];
  // The item list belongs to the caller, so it is freed before the result is tested, on both
  // paths.
  CoTaskMemFree(chosen);
  if (!got) return false;
  const size_t length = strlen(path);
  // A drive root such as "C:\" already ends in a backslash; other folders do not.
  const char* tail = path[length - 1] == '\\' ? "" : "\\";
  const int written = snprintf(out, capacity, "%s%s", path, tail);
  return written >= 0 && static_cast<size_t>(written) < capacity;
}

bool shell_make_shortcut(const char* link, const char* target, const char* arguments, const char* folder) {
  IShellLinkA* shortcut = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&shortcut))))
    return false;
  // The chain stops at the first failing setter, and the later steps are then skipped through ok.
  bool ok =
      SUCCEEDED(shortcut->SetPath(target)) && SUCCEEDED(shortcut->SetArguments(arguments)) &&
      SUCCEEDED(shortcut->SetShowCmd(SHOW_MINIMIZED_NO_ACTIVATE)) && SUCCEEDED(shortcut->SetWorkingDirectory(folder)) &&
      SUCCEEDED(shortcut->SetDescription("Vesk Client Server")) && SUCCEEDED(shortcut->SetIconLocation(target, 0));
  IPersistFile* file = nullptr;
  if (ok) ok = SUCCEEDED(shortcut->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  if (ok) {
    WCHAR wide[MAX_PATH];
    // IPersistFile takes only wide paths. The length -1 converts the terminator too, and a link
    // too long for the buffer yields 0, so nothing is saved.
    ok = MultiByteToWideChar(CP_ACP, 0, link, -1, wide, MAX_PATH) > 0 && SUCCEEDED(file->Save(wide, TRUE));
  }
  release(file);
  release(shortcut);
  return ok;
}
