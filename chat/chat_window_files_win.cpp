// Files of the chat window: recording the conversation, transcripts of a
// pane, and sending files and folders to the partner.
#include <windows.h>

#include <commdlg.h>
#include <richedit.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chat/chat_port.h"
#include "chat/chat_window_menu.h"
#include "chat/chat_window_texts.h"
#include "chat/chat_window_win.h"
#include "chat/privacy.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "core/ui_win.h"
#include "core/wide_text_win.h"
#include "filexfer/send_port.h"

namespace {

// Each entry is a pair, label then patterns; the last written \0 and the literal's own terminator
// together make the empty string that ends the list.
const char TEXT_FILTER[] = "Text Files(txt,text)\0*.txt;*.text\0";
constexpr int FILE_NAMES_SIZE = 8191;

void check_record_item(ChatWindow* w, bool on) {
  CheckMenuItem(GetMenu(w->dialog), CMD_RECORD, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// Opens the window thread's own handle and publishes the path for the receive worker, which opens
// a second handle in pane_recording. A cancelled dialog or a failed open leaves the recording
// state untouched.
void start_recording(ChatWindow* w) {
  char path[MAX_PATH + 1] = "";
  if (!save_file_dialog(w->dialog, 0, CHAT_RECORDING_PROPOSED, path, sizeof path, TEXT_FILTER,
                        "Append All chat text to file:", OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT))
    return;
  // Append mode keeps what the file already holds, and binary mode writes line ends as they come.
  FILE* file = fopen(path, "ab");
  if (!file) {
    alertf(w->dialog, 0, "Vesk Chat Error", "Can not open the file\n%s", path);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(w->recording_lock);
    snprintf(w->recording_path, sizeof w->recording_path, "%s", path);
  }
  w->recording = file;
  // Raised only after the path is in place, because a worker that sees an odd number goes straight
  // on to open recording_path.
  ++w->recording_generation;  // odd: recording
  check_record_item(w, true);
  alert_box(TEMPLATE_REPORT, w->dialog, 0, nullptr, "Record Conversation STARTED");
}

// Called by the rich-edit control for each block of text. A short write returns nonzero, which
// stops the streaming and shows up in the stream's dwError.
DWORD CALLBACK write_stream(DWORD_PTR cookie, LPBYTE bytes, LONG count, LONG* written) {
  FILE* file = reinterpret_cast<FILE*>(cookie);
  const size_t n = fwrite(bytes, 1, static_cast<size_t>(count), file);
  *written = static_cast<LONG>(n);
  return n == static_cast<size_t>(count) ? 0 : 1;
}

void send_list(ChatWindow* w, const char* paths) { send_files_start(w->dialog, paths, w->record); }

}  // namespace

void chat_toggle_recording(ChatWindow* w) {
  // Stopping is tested before the levels, so a running recording can be ended at any privacy
  // level.
  if (w->recording) {
    chat_stop_recording(w);
    return;
  }
  // Scrambled text is never recorded (the menu item is grey meanwhile).
  if (w->record && chat_levels(w->record) != 0) {
    MessageBeep(MB_OK);
    return;
  }
  start_recording(w);
}

// Closes only the window thread's handle; the worker drops its own when it next calls
// pane_recording and finds the generation changed.
void chat_stop_recording(ChatWindow* w) {
  if (!w->recording) return;
  fclose(w->recording);
  w->recording = nullptr;
  ++w->recording_generation;  // even: stopped
  check_record_item(w, false);
  alert_box(TEMPLATE_REPORT, w->dialog, 0, nullptr, "Record Conversation ENDED");
}

FILE* pane_recording(ChatPane pane, CallRecord** record) {
  ChatWindow* w = chat_state(GetParent(static_cast<HWND>(pane)));
  *record = w ? w->record : nullptr;
  if (!w) return nullptr;
  if (chat_is_window_thread(w)) return w->recording;
  // The receive worker appends through a handle of its own, so that the
  // window can stop recording while the worker writes.
  const int generation = w->recording_generation.load();
  // Any difference means a reopen: if recording stops and starts again between two calls, 1
  // becomes 3, and the worker closes the old file and opens the new path.
  if (generation != w->worker_generation) {
    chat_worker_recording_end(w);
    // Stored even if the open below fails, so a failure gives null until the next start or stop
    // instead of a retry for each piece of text.
    w->worker_generation = generation;
    if (generation & 1) {
      std::lock_guard<std::mutex> hold(w->recording_lock);
      w->worker_file = fopen(w->recording_path, "ab");
    }
  }
  return w->worker_file;
}

void chat_worker_recording_end(ChatWindow* w) {
  if (w->worker_file) fclose(w->worker_file);
  w->worker_file = nullptr;
}

void chat_transcript(ChatWindow* w, int which) {
  char proposed[MAX_PATH + 1];
  chat_transcript_name(settings_text(MesgFil).c_str(), w->record ? w->record->call : "", which == CHAT_PANE_LOCAL,
                       proposed, sizeof proposed);
  char path[MAX_PATH + 1] = "";
  if (!save_file_dialog(w->dialog, 0, proposed, path, sizeof path, TEXT_FILTER, "Save Transcript To:", 0)) return;
  FILE* file = fopen(path, "ab");
  if (!file) {
    alertf(w->dialog, 0, "Vesk Chat Error", "Can not open the file\n%s", path);
    return;
  }
  EDITSTREAM stream;
  memset(&stream, 0, sizeof stream);
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(file);
  stream.pfnCallback = write_stream;
  // SendMessage returns only when the whole pane has been streamed, so the file and the local
  // `stream` outlive every callback.
  SendMessageA(w->pane[which], EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&stream));
  const bool failed = stream.dwError != 0 || ferror(file);
  // fclose stands first so that it runs even after a failure; it also reports errors from flushing
  // the last buffered text.
  if (fclose(file) != 0 || failed)
    alertf(w->dialog, 0, "Vesk Chat Error", "The transcript could not be written to\n%s", path);
}

namespace {

// The picker's selection (a folder and its chosen names, or one path, each
// ending with a zero and the whole with another) in UTF-8, zeros kept, so
// that names the code page lacks keep their letters.
std::string selection_in_utf8(const wchar_t* names) {
  std::string out;
  // An empty name ends the walk: "C:\a", "x.txt" becomes C:\a\0x.txt\0, and the return adds the
  // closing zero.
  for (const wchar_t* name = names; *name; name += wcslen(name) + 1) out += utf8_from_wide(name) + '\0';
  return out + '\0';
}

}  // namespace

void chat_send_files(ChatWindow* w) {
  std::vector<wchar_t> names(FILE_NAMES_SIZE + 1, L'\0');
  OPENFILENAMEW ofn;
  memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = w->dialog;
  ofn.lpstrFilter = L"*.*\0*.*\0";
  ofn.lpstrFile = names.data();
  ofn.nMaxFile = FILE_NAMES_SIZE;
  ofn.lpstrTitle = L"Send File(s)";
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
              OFN_NOCHANGEDIR | OFN_LONGNAMES;
  if (!GetOpenFileNameW(&ofn)) {
    // Zero here means that the user cancelled, which needs no message; an overlong selection gives
    // an error code.
    if (CommDlgExtendedError() != 0)
      alert_box(TEMPLATE_REPORT, w->dialog, 0, "Vesk File", "Could not get file list.\nTry selecting less files.");
    return;
  }
  const std::string selection = selection_in_utf8(names.data());
  char* list = expand_file_selection(selection.c_str());
  if (!list) {
    alert_box(TEMPLATE_REPORT, w->dialog, 0, "Vesk File", "Could not expand file list.\nTry selecting less files.");
    return;
  }
  send_list(w, list);
  free(list);
}

void chat_send_directory(ChatWindow* w) {
  std::string folder = utf8_from_wide(browse_folder_wide(w->dialog, "Send Entire Directory").c_str());
  if (folder.empty()) return;
  const size_t n = folder.size();
  // "C:\" keeps its backslash, since "C:" alone means the drive's current directory; "C:\data\"
  // becomes "C:\data".
  const bool drive_root = n == 3 && folder[1] == ':' && folder[2] == '\\';
  if (!drive_root && (folder[n - 1] == '\\' || folder[n - 1] == '/')) folder.pop_back();
  folder += '\0';  // the path's end; the list ends with an empty path
  send_list(w, folder.c_str());
}

void chat_drop(ChatWindow* w, HDROP drop) {
  if (ServerPutFile)
    send_files_drop(w->dialog, drop, w->record);
  else
    MessageBeep(MB_ICONHAND);
  // Frees the drop handle's memory on both paths, and only after the send call has used it.
  DragFinish(drop);
}
