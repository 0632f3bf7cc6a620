// The commands of a popnote: quoting, replying, saving and line wrapping.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/call_record.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "notes/popnote_quote.h"
#include "notes/popnote_reply.h"
#include "notes/popnote_window_win.h"

namespace {

// The selection's smaller end.
size_t selection_start(HWND edit) {
  // The return value of EM_GETSEL has only 16 bits for each end, so both offsets are fetched
  // through the pointers instead.
  DWORD from = 0, to = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  return std::min(from, to);
}

// The line of the text (lines end at LF, a CR before it is dropped) that
// holds offset `pos`.
std::string line_at(const std::string& text, size_t pos) {
  // Going through the line number gives the same line for each offset in it: in "ab\r\ncd" the
  // offsets 0 to 3 yield "ab", and 4 or more yield "cd". An offset past the end falls on the last
  // line.
  size_t start = note_line_start(text, note_line_of(text, pos));
  size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

// WM_GETTEXT is not among the messages a note passes to its edit control, so this reads the
// caption. A longer caption is cut to CALL_TEXT_SIZE - 1 characters.
std::string window_title(HWND note) {
  char title[CALL_TEXT_SIZE] = "";
  GetWindowTextA(note, title, sizeof title);
  return title;
}

}  // namespace

// Runs both for the system menu (WM_SYSCOMMAND) and for commands posted by the keys (WM_COMMAND).
// Ids that are not listed are ignored.
void note_command(HWND note, int command) {
  switch (command) {
    case NOTE_CMD_INDENT:
      note_quote(note, NOTE_INDENT);
      break;
    case NOTE_CMD_UNINDENT:
      note_quote(note, NOTE_UNINDENT);
      break;
    case NOTE_CMD_KILL_INDENT:
      note_quote(note, NOTE_KILL_INDENT);
      break;
    case NOTE_CMD_QUICK_REPLY:
      // Kind 3 also makes note_reply close the note afterwards; kind 0 leaves it open.
      note_reply(note, 3);
      break;
    case NOTE_CMD_REPLY:
      note_reply(note, 0);
      break;
    case NOTE_CMD_SAVE:
      note_save(note);
      break;
    case NOTE_CMD_WRAP:
      note_wrap(note);
      break;
    default:
      break;
  }
}

void note_quote(HWND note, int kind) {
  HWND edit = note_edit(note);
  if (!edit) return;
  std::string text = note_edit_text(edit);
  // The selection must be read before the text is replaced, because the replacement moves it.
  size_t from = selection_start(edit);
  std::string quoted;
  if (!note_quote_text(kind, text, &quoted)) return;
  // One replacement of the whole text: a single Undo brings the old one back.
  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(quoted.c_str()));
  // Lines have been dropped here, so the old line number would point at some other line; the caret
  // stays where the replacement left it.
  if (kind == NOTE_KILL_INDENT) return;
  // The caret goes to the start of the line it was on, since offsets shift but line numbers do
  // not. With "ab\r\ncd" and the caret at 6, the line is 1, which starts at offset 5 of
  // ">ab\r\n>cd".
  WPARAM caret = static_cast<WPARAM>(note_line_start(quoted, note_line_of(text, from)));
  SendMessageA(edit, EM_SETSEL, caret, static_cast<LPARAM>(caret));
  SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

void note_reply(HWND note, int kind) {
  HWND edit = note_edit(note);
  if (!edit) return;
  std::string text = note_edit_text(edit);
  std::string line = line_at(text, selection_start(edit));
  // Only the start of a long line matters: the reply looks for its header there and falls back to
  // the note's title.
  if (line.size() > NOTE_REPLY_LINE) line.resize(NOTE_REPLY_LINE);
  CallRequest* request = note_reply_request(kind, line.c_str(), window_title(note).c_str(), text.c_str());
  if (!request) {
    alertf(note, 0, "Vesk PopNote", "%s", "Not enough memory to reply.");
    return;
  }
  // The main window starts the open-connection dialog and owns the request.
  HWND main = static_cast<HWND>(main_window);
  if (main)
    SendMessageA(main, WM_COMMAND, CMD_OPEN_CONNECTION, reinterpret_cast<LPARAM>(request));
  else if (talk_start(request) != 0)
    alert_box(TEMPLATE_REPORT, note, 0, nullptr, "Can not start thread!");
  // Posted rather than sent, so the note is destroyed only after the command in progress has
  // returned.
  if (kind == 3) PostMessageA(note, WM_CLOSE, 0, 0);
}

void note_save(HWND note) {
  HWND edit = note_edit(note);
  if (!edit) return;
  char proposed[MAX_PATH + 1] = "";
  // A path that does not fit only costs the proposal: the dialog then opens with an empty name.
  if (!note_save_path(MesgFil, window_title(note).c_str(), proposed, sizeof proposed)) proposed[0] = '\0';
  char chosen[MAX_PATH + 1] = "";
  static const char filter[] = "*.txt\0*.txt\0";
  if (!save_file_dialog(note, 0, proposed, chosen, sizeof chosen, filter, "Save Transcript To:", 0)) return;

  std::string text = note_edit_text(edit);
  // Appending keeps what the chosen file already holds. Binary mode matters because the text
  // already has CR LF line ends, which text mode would turn into CR CR LF.
  FILE* file = fopen(chosen, "ab");
  bool written = file && fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered text may reach the disk only on closing, so a failed close counts as a failed write.
  // An empty note writes 0 of 0 characters and succeeds.
  if (file && fclose(file) != 0) written = false;
  if (!written) alertf(note, 0, "Vesk File", "Can not write the note to\n%s", chosen);
}

// An edit control cannot change its wrapping once it exists, so a second one is made, takes over
// the text, selection, font and limit, and replaces the first. The undo history is not carried
// over.
void note_wrap(HWND note) {
  HWND old = note_edit(note);
  HMENU menu = reinterpret_cast<HMENU>(note_word(note, NOTE_WORD_MENU));
  if (!old || !menu) return;
  // The check mark in the note's menu is the only record of its wrap state, so each note can
  // differ from the setting.
  bool wrap = !(GetMenuState(menu, NOTE_CMD_WRAP, MF_BYCOMMAND) & MF_CHECKED);

  RECT client;
  GetClientRect(note, &client);
  HWND edit = note_make_edit(note, wrap, client);
  // Nothing has changed up to here, so a failure leaves the old control and the check mark as they
  // were.
  if (!edit) return;
  CheckMenuItem(menu, NOTE_CMD_WRAP, MF_BYCOMMAND | (wrap ? MF_CHECKED : MF_UNCHECKED));
  std::string text = note_edit_text(old);
  DWORD from = 0, to = 0;
  SendMessageA(old, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  SendMessageA(edit, WM_SETFONT, SendMessageA(old, WM_GETFONT, 0, 0), FALSE);
  SendMessageA(edit, EM_LIMITTEXT, SendMessageA(old, EM_GETLIMITTEXT, 0, 0), 0);
  SetWindowTextA(edit, text.c_str());
  SendMessageA(edit, EM_SETSEL, from, static_cast<LPARAM>(to));
  // Must be asked before the old control is destroyed, as the focus moves away with it.
  bool had_focus = GetFocus() == old;
  DestroyWindow(old);
  // The id is free only now; from here on note_edit finds the new control.
  SetWindowLongPtrA(edit, GWLP_ID, NOTE_EDIT_ID);
  MoveWindow(edit, 0, 0, client.right, client.bottom, TRUE);
  ShowWindow(edit, SW_SHOW);
  if (had_focus || GetForegroundWindow() == note) SetFocus(edit);
  SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}
