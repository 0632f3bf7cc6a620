// vesk-install: one modal dialog that proposes a folder, copies the program
// and its data files there from its own folder, makes the Start-menu and
// start-up shortcuts and offers to start the program.
#include <windows.h>

#include <direct.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "installer/install_plan.h"
#include "installer/installer_ids.h"
#include "installer/installer_shell_win.h"
#include "installer/running_copy_win.h"

namespace {

constexpr UINT BOX_ON_TOP = MB_TOPMOST | MB_SETFOREGROUND;

struct Folders {
  char install[MAX_PATH] = "";
  char startup[MAX_PATH] = "";
  char programs[MAX_PATH] = "";
};

Folders folders;
bool installing = false;

// A message box whose text is a format with one path in it.
int boxf(HWND owner, const char* caption, UINT style, const char* fmt, const char* path) {
  char text[1024];
  snprintf(text, sizeof text, fmt, path);
  return MessageBoxA(owner, text, caption, style);
}

void show_folder_path(HWND dialog, int check, int label, const char* folder) {
  if (folder[0]) {
    CheckDlgButton(dialog, check, BST_CHECKED);
    char shown[MAX_PATH + 8];
    snprintf(shown, sizeof shown, "%s\\%s", folder, "Vesk");
    SetDlgItemTextA(dialog, label, shown);
  } else {
    EnableWindow(GetDlgItem(dialog, check), FALSE);
    ShowWindow(GetDlgItem(dialog, check), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, label), SW_HIDE);
  }
}

void propose_folder(HWND dialog, const char* chosen) {
  if (!install_folder_complete(chosen, folders.install, sizeof folders.install))
    install_folder_complete("", folders.install, sizeof folders.install);
  SetDlgItemTextA(dialog, IDC_FOLDER, folders.install);
}

BOOL open_dialog(HWND dialog) {
  DeleteMenu(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND);
  SetClassLongPtrA(
      dialog, GCLP_HICON,
      reinterpret_cast<LONG_PTR>(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_INSTALL_CLASS))));
  char appdata[MAX_PATH] = "";
  shell_special_folder(CSIDL_APPDATA, appdata, sizeof appdata);
  shell_special_folder(CSIDL_STARTUP, folders.startup, sizeof folders.startup);
  show_folder_path(dialog, IDC_AUTOSTART, IDC_AUTOSTART_PATH, folders.startup);
  shell_special_folder(CSIDL_PROGRAMS, folders.programs, sizeof folders.programs);
  show_folder_path(dialog, IDC_START_MENU, IDC_START_MENU_PATH, folders.programs);
  CheckDlgButton(dialog, IDC_TRAY, BST_CHECKED);
  propose_folder(dialog, appdata);
  return TRUE;
}

// Step 2: false when the user gave up.
bool folder_ready(HWND dialog) {
  for (;;) {
    struct _stat status;
    if (_stat(folders.install, &status) != 0 && errno == ENOENT) _mkdir(folders.install);
    char text[1024];
    if (_stat(folders.install, &status) != 0) {
      snprintf(text, sizeof text, "Could not create folder\n%s\nbecause\n%s", folders.install, strerror(errno));
    } else if (!install_folder_usable(status.st_mode)) {
      snprintf(text, sizeof text, "You do not have the required access permissions for\n%s", folders.install);
    } else {
      return true;
    }
    if (MessageBoxA(dialog, text, nullptr, MB_RETRYCANCEL | MB_ICONERROR | BOX_ON_TOP) != IDRETRY) return false;
  }
}

// Step 4: false when the user chose Abort.
bool copy_files(HWND dialog) {
  for (const char* name : INSTALL_FILES) {
    char target[MAX_PATH];
    if (!install_path_join(folders.install, name, target, sizeof target)) return false;
    while (!CopyFileA(name, target, FALSE)) {
      const int answer = boxf(dialog, nullptr, MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON2 | BOX_ON_TOP,
                              "FAILED while copying to\n%s", target);
      if (answer == IDABORT) return false;
      if (answer == IDIGNORE) break;
    }
  }
  return true;
}

// Steps 6 and 7: an earlier shortcut goes also when its box is unticked.
void place_shortcut(HWND dialog, const char* folder, int check, const char* program, const char* arguments,
                    const char* failure) {
  if (!folder[0]) return;
  char link[MAX_PATH];
  if (!install_path_join(folder, "Vesk.lnk", link, sizeof link)) return;
  DeleteFileA(link);
  if (IsDlgButtonChecked(dialog, check) != BST_CHECKED) return;
  if (!shell_make_shortcut(link, program, arguments, folders.install))
    MessageBoxA(dialog, failure, nullptr, MB_ICONINFORMATION);
}

void install(HWND dialog) {
  if (boxf(dialog, "Please confirm", MB_OKCANCEL | MB_ICONINFORMATION | BOX_ON_TOP, "Vesk will be installed in\n\n%s",
           folders.install) != IDOK)
    return;
  if (!folder_ready(dialog)) return;
  running_copy_quit(dialog);
  if (!copy_files(dialog)) return;
  const char* arguments = install_start_arguments(IsDlgButtonChecked(dialog, IDC_TRAY) == BST_CHECKED);
  char program[MAX_PATH];
  install_path_join(folders.install, "vesk.exe", program, sizeof program);
  place_shortcut(dialog, folders.programs, IDC_START_MENU, program, arguments, "Could not create StartMenu Shortcut");
  place_shortcut(dialog, folders.startup, IDC_AUTOSTART, program, arguments, "Could not create AutoStart Shortcut");
  if (MessageBoxA(dialog, "Would you like to start Vesk Now?", "Installation is complete",
                  MB_YESNO | MB_ICONQUESTION | BOX_ON_TOP) == IDYES) {
    // In its own folder, where it finds its tips and help, and shown normally:
    // " /v2" sends it to the tray only when the user minimises it.
    ShellExecuteA(dialog, "open", program, arguments, folders.install, SW_SHOWNORMAL);
  }
  EndDialog(dialog, IDC_INSTALL);
}

// The buttons stay off while an installation runs: it waits with the window alive.
void run_install(HWND dialog) {
  static const int buttons[] = {IDC_INSTALL, IDC_DONT_INSTALL, IDC_BROWSE};
  installing = true;
  for (int id : buttons) EnableWindow(GetDlgItem(dialog, id), FALSE);
  install(dialog);
  for (int id : buttons) EnableWindow(GetDlgItem(dialog, id), TRUE);
  installing = false;
}

// A read-me in the installer's folder, by its full path: a bare name is looked
// for along the search path, not in the current folder, by some shells.
void open_beside(HWND dialog, const char* name) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(name, sizeof full, full, nullptr);
  const char* document = length > 0 && length < sizeof full ? full : name;
  const HINSTANCE done = ShellExecuteA(dialog, "open", document, nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(done) <= 32)
    MessageBoxA(dialog, document, "The application is not available.", MB_ICONWARNING | BOX_ON_TOP);
}

void browse(HWND dialog) {
  char chosen[MAX_PATH];
  if (shell_choose_folder(dialog, chosen, sizeof chosen)) propose_folder(dialog, chosen);
}

INT_PTR CALLBACK install_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return open_dialog(dialog);
    case WM_COMMAND:
      if (installing) return TRUE;
      switch (LOWORD(wparam)) {
        case IDC_README_TEXT:
          open_beside(dialog, "README.txt");
          return TRUE;
        case IDC_README_HTML:
          open_beside(dialog, "README.html");
          return TRUE;
        case IDC_BROWSE:
          browse(dialog);
          return TRUE;
        case IDC_DONT_INSTALL:
          ShowWindow(dialog, SW_HIDE);
          MessageBoxA(dialog, "\n  Vesk was NOT installed  \n", "Vesk", MB_ICONINFORMATION);
          EndDialog(dialog, IDC_DONT_INSTALL);
          return TRUE;
        case IDC_INSTALL:
          run_install(dialog);
          return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      if (!installing) EndDialog(dialog, IDCANCEL);
      return TRUE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return FALSE;
  }
  return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const HRESULT com = CoInitialize(nullptr);
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_INSTALL), nullptr, install_proc, 0);
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}
