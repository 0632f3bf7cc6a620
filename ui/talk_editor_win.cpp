// The open-connection dialog's text through the user's editor and back.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/editor.h"
#include "core/settings.h"
#include "ui/talk_dialog_win.h"
#include "ui/talk_ids.h"

using namespace talk_dialog;

void talk_edit_externally(HWND dialog) {
  char path[MAX_PATH];
  const std::string folder = settings_text(FileDir);
  if (!GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "vesk", 0, path)) return;
  static thread_local char text[CALL_MESG_SIZE + 1];
  const int length = GetDlgItemTextA(dialog, TALK_TEXT, text, sizeof text);
  FILE* file = fopen(path, "wb");
  if (!file) {
    DeleteFileA(path);
    return;
  }
  const bool written = fwrite(text, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
  if (fclose(file) != 0 || !written) {
    DeleteFileA(path);
    return;
  }
  edit_external(dialog, path);
  // Read into a buffer of its own: a file that cannot be read back leaves the
  // user's text as it was instead of wiping it.
  static thread_local char edited[CALL_MESG_SIZE + 1];
  size_t got = 0;
  bool read_back = false;
  file = fopen(path, "rb");
  if (file) {
    got = fread(edited, 1, CALL_MESG_SIZE, file);
    read_back = !ferror(file);
    fclose(file);
  }
  edited[got] = '\0';
  DeleteFileA(path);
  if (!read_back || !IsWindow(dialog)) return;
  memcpy(text, edited, got + 1);
  HWND edit = item(dialog, TALK_TEXT);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  SetFocus(edit);
}
