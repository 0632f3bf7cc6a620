// Popnote windows: class "Vesk:note", a small window that holds one edit
// control with the note's text. Every note lives on the main thread.
#include "notes/popnote_window_win.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/paths.h"
#include "core/resources_win.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "core/ui_port.h"
#include "notes/messages.h"
#include "notes/messages_window.h"
#include "notes/popnote_file.h"
#include "notes/popnote_place.h"
#include "notes/popnote_quote.h"
#include "notes/popnote_received.h"
#include "notes/popnotes.h"

namespace {

const char kClass[] = "Vesk:note";
constexpr int NOTE_ICON = 107;
constexpr int NOTE_WORDS = 3;
constexpr int WRAP_BIT = 4;
constexpr int AUTO_INDENT_BIT = 8;
// Sent by the system for F1 before it becomes a help request.
constexpr UINT MSG_KEYF1 = 0x004D;

// note_placement_rect and note_placement_set_rect work on the raw bytes of this structure, so its
// size must match theirs.
static_assert(sizeof(WINDOWPLACEMENT) == NOTE_PLACEMENT_SIZE, "NoteWinPos holds a window placement");

ATOM note_class = 0;
// Counts the open notes; it sets both how far a new note is cascaded and the number it gets.
int notes_open = 0;
// The EDIT class's own procedure, saved when the first control is subclassed; edit_proc passes on
// to it what it does not handle.
WNDPROC edit_default = nullptr;

HINSTANCE instance() { return GetModuleHandleA(nullptr); }

bool deep_display() {
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  return bits >= 16;
}

// Picks an existing brush and creates none, so calling it on each WM_CTLCOLOREDIT uses up no GDI
// objects.
HBRUSH note_brush() {
  if (res_brush_note) return res_brush_note;
  if (deep_display()) return GetSysColorBrush(COLOR_INFOBK);
  return res_brush_yellow ? res_brush_yellow : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

// A received note opens above all windows; the first click in it or on its frame brings it down to
// the normal layer. SWP_NOACTIVATE leaves activation to the click itself.
void leave_top_layer(HWND note) {
  SetWindowPos(note, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void post_command(HWND edit, int command) { PostMessageA(GetParent(edit), WM_COMMAND, command, 0); }

bool key_down(int key) { return GetKeyState(key) < 0; }

// What typing in a note does besides inserting characters.
bool edit_char(HWND edit, WPARAM ch) {
  HWND note = GetParent(edit);
  switch (ch) {
    case 0x01:  // Ctrl+A
      SendMessageA(edit, EM_SETSEL, 0, -1);
      return true;
    case '\t': {
      bool ctrl = key_down(VK_CONTROL), shift = key_down(VK_SHIFT);
      if (ctrl || shift) {
        note_quote(note, ctrl && shift ? NOTE_UNINDENT : ctrl ? NOTE_INDENT : NOTE_KILL_INDENT);
        return true;
      }
      break;
    }
    // Commands that may replace or close the edit control run after this message.
    case 0x11:
      post_command(edit, NOTE_CMD_QUICK_REPLY);
      return true;  // Ctrl+Q
    case 0x12:
      post_command(edit, NOTE_CMD_REPLY);
      return true;  // Ctrl+R
    case 0x13:
      post_command(edit, NOTE_CMD_SAVE);
      return true;  // Ctrl+S
    case 0x17:
      post_command(edit, NOTE_CMD_WRAP);
      return true;  // Ctrl+W
    // Copying, undoing and Escape write nothing, so they quote nothing.
    case 0x03:
    case 0x1A:
    case 0x1B:
      return false;
    default:
      break;
  }
  // Quotes the note once, before the first character that is not handled above gets in.
  if ((ClientWrap & AUTO_INDENT_BIT) && note_word(note, NOTE_WORD_AUTO_INDENT) == 0) {
    // Marked before quoting and whatever its outcome, so a text that cannot be indented is not
    // tried again on each key.
    note_set_word(note, NOTE_WORD_AUTO_INDENT, 1);
    note_quote(note, NOTE_INDENT);
  }
  return false;
}

LRESULT CALLBACK edit_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND note = GetParent(edit);
  switch (message) {
    case WM_CHAR:
      // Returning 0 here keeps the edit control from inserting the control character or beeping at
      // it.
      if (edit_char(edit, wparam)) return 0;
      break;
    case WM_SYSCHAR:
      if (wparam == 'i' || wparam == 'I') {  // Alt+I
        note_quote(note, NOTE_KILL_INDENT);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (wparam == VK_F1) {
        help_at(note, NOTE_HELP_ID, 0);
        return 0;
      }
      break;
    case MSG_KEYF1:
      return 0;  // F1 was answered on its key-down
    case WM_LBUTTONDOWN:
      leave_top_layer(note);
      break;
    case WM_LBUTTONDBLCLK: {
      // The control handles the double click first, so its caret is on the clicked line when the
      // posted reply looks there for a target.
      LRESULT result = CallWindowProcA(edit_default, edit, message, wparam, lparam);
      post_command(edit, NOTE_CMD_REPLY);
      return result;
    }
    default:
      break;
  }
  return CallWindowProcA(edit_default, edit, message, wparam, lparam);
}

// A stored placement of the first note, cascaded past the notes already open.
void apply_placement(HWND note) {
  WINDOWPLACEMENT place;
  memset(&place, 0, sizeof place);
  // Without a usable stored placement the note stays where note_create put it.
  if (!settings_get_struct("NoteWinPos", &place, sizeof place)) return;
  NoteRect rect;
  if (!note_placement_rect(reinterpret_cast<const unsigned char*>(&place), &rect)) return;
  // Runs before the new note is counted, so the first note is not shifted at all.
  rect = note_cascade(rect, notes_open, GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CXFULLSCREEN),
                      GetSystemMetrics(SM_CYFULLSCREEN));
  note_placement_set_rect(reinterpret_cast<unsigned char*>(&place), rect);
  place.length = sizeof place;
  place.flags = 0;
  // The stored show command is overridden, so a first note that was closed minimised does not make
  // new ones open that way.
  place.showCmd = SW_SHOWNORMAL;
  SetWindowPlacement(note, &place);
}

void add_note_commands(HWND note) {
  // FALSE gives the note its own copy of the system menu, so items and check marks do not affect
  // other windows.
  HMENU menu = GetSystemMenu(note, FALSE);
  note_set_word(note, NOTE_WORD_MENU, reinterpret_cast<LONG_PTR>(menu));
  if (!menu) return;
  static const struct {
    int id;
    const char* text;
  } items[] = {
      {NOTE_CMD_INDENT, "&Indent\tCtrl+I"},         {NOTE_CMD_UNINDENT, "&Unindent\tCtrl+SHIFT+I"},
      {NOTE_CMD_KILL_INDENT, "&KillIndent\tALT+I"}, {NOTE_CMD_QUICK_REPLY, "&QuickReply\tCtrl+Q"},
      {NOTE_CMD_REPLY, "&Reply\tCtrl+R"},           {NOTE_CMD_SAVE, "&SaveToFile\tCtrl+S"},
      {NOTE_CMD_WRAP, "&WrapText\tCtrl+W"},
  };
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  for (const auto& item : items) {
    UINT flags = MF_STRING;
    // Must agree with the style WM_CREATE chose from the same bit, since note_wrap takes the
    // current state from this mark.
    if (item.id == NOTE_CMD_WRAP && (ClientWrap & WRAP_BIT)) flags |= MF_CHECKED;
    AppendMenuA(menu, flags, item.id, item.text);
  }
}

void note_destroyed(HWND note) {
  --notes_open;
  // Number 1 goes to a note opened while no other is, and its position alone is remembered.
  // Without this test, each cascaded note would overwrite the stored position when it closes.
  if (note_word(note, NOTE_WORD_NUMBER) != 1) return;
  WINDOWPLACEMENT place;
  memset(&place, 0, sizeof place);
  place.length = sizeof place;
  if (GetWindowPlacement(note, &place)) settings_put_struct("NoteWinPos", &place, sizeof place);
}

LRESULT CALLBACK note_proc(HWND note, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_CREATE has made the control, and messages do arrive before that; hence the tests
  // below.
  HWND edit = note_edit(note);
  switch (message) {
    case WM_CREATE: {
      RECT client;
      GetClientRect(note, &client);
      // Returning -1 makes CreateWindowExA fail, so note_create returns null.
      if (!note_make_edit(note, (ClientWrap & WRAP_BIT) != 0, client)) return -1;
      return 0;
    }
    case WM_SIZE:
      if (edit) MoveWindow(edit, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (edit) SetFocus(edit);
      return 0;
    // The note stands for its text: these go to the edit control.
    case WM_SETTEXT:
    // WM_SETTEXT is forwarded as well, so SetWindowText on a note changes its text and not its
    // caption. The caption is set at creation.
    case WM_SETREDRAW:
    case EM_SETSEL:
    case EM_REPLACESEL:
    case EM_SCROLL:
    case EM_LINESCROLL:
    case EM_SCROLLCARET:
      if (edit) return SendMessageA(edit, message, wparam, lparam);
      break;
    case WM_CTLCOLOREDIT: {
      HDC context = reinterpret_cast<HDC>(wparam);
      bool deep = deep_display();
      SetTextColor(context, deep ? GetSysColor(COLOR_INFOTEXT) : RGB(0, 0, 0));
      SetBkColor(context, deep ? GetSysColor(COLOR_INFOBK) : RGB(255, 255, 0));
      return reinterpret_cast<LRESULT>(note_brush());
    }
    case WM_SYSCOMMAND:
      // The system's own commands start at 0xF000, above this range, and go on to the default
      // handling.
      if (wparam >= NOTE_CMD_REPLY && wparam <= NOTE_CMD_KILL_INDENT) {
        note_command(note, static_cast<int>(wparam));
        return 0;
      }
      break;
    case WM_COMMAND:
      // Posted commands (the keys) carry no control.
      if (lparam == 0 && HIWORD(wparam) == 0) note_command(note, LOWORD(wparam));
      return 0;
    case WM_NCLBUTTONDOWN:
      leave_top_layer(note);
      break;
    case WM_HELP:
      help_at(note, NOTE_HELP_ID, 0);
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(note);
      return 0;
    case WM_DESTROY:
      note_destroyed(note);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(note, message, wparam, lparam);
}

BOOL CALLBACK collect_note(HWND window, LPARAM list) {
  char name[32];
  // A longer class name is cut to 31 characters and cannot equal the short one sought, so the
  // small buffer suffices.
  if (GetClassNameA(window, name, sizeof name) && strcmp(name, kClass) == 0)
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

}  // namespace

// The words lie one LONG_PTR apart, so an index becomes a byte offset: on 64-bit Windows word 2 is
// at 16.
LONG_PTR note_word(HWND note, int word) { return GetWindowLongPtrA(note, word * static_cast<int>(sizeof(LONG_PTR))); }

void note_set_word(HWND note, int word, LONG_PTR value) {
  SetWindowLongPtrA(note, word * static_cast<int>(sizeof(LONG_PTR)), value);
}

HWND note_edit(HWND note) { return GetDlgItem(note, NOTE_EDIT_ID); }

std::string note_edit_text(HWND edit) {
  int length = edit ? GetWindowTextLengthA(edit) : 0;
  if (length <= 0) return std::string();
  // One extra character for the terminator. The reported length may exceed the real one, so the
  // string is then cut to what was copied.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int got = GetWindowTextA(edit, &text[0], length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// Makes the control for a new note and for note_wrap. The caller gets it shown, subclassed and
// limited to NOTE_TEXT_LIMIT typed characters, but without text.
HWND note_make_edit(HWND note, bool wrap, const RECT& place) {
  DWORD style = WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  // A multiline edit control wraps only when it does not scroll sideways, so leaving these styles
  // out turns wrapping on.
  if (!wrap) style |= WS_HSCROLL | ES_AUTOHSCROLL;
  // Made without its id, so that it never shares it with the control it replaces.
  HWND edit = CreateWindowExA(WS_EX_CONTEXTHELP, "EDIT", "", style, place.left, place.top, place.right - place.left,
                              place.bottom - place.top, note, nullptr, instance(), nullptr);
  if (!edit) return nullptr;
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), FALSE);
  SendMessageA(edit, EM_LIMITTEXT, NOTE_TEXT_LIMIT, 0);
  WNDPROC old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_proc)));
  // Must be set before ShowWindow below sends messages, because edit_proc calls through it.
  if (!edit_default) edit_default = old;
  // A new note's control gets its id at once. During note_wrap the old control still has it, and
  // note_wrap assigns it later.
  if (!note_edit(note)) SetWindowLongPtrA(edit, GWLP_ID, NOTE_EDIT_ID);
  ShowWindow(edit, SW_SHOW);
  return edit;
}

HWND note_create(HWND owner, const char* title, const char* text, bool topmost) {
  // Null before the class is registered and after notes_close_all; callers must expect null in any
  // case.
  if (!note_class) return nullptr;
  HWND note = CreateWindowExA(
      WS_EX_CONTEXTHELP, kClass, title ? title : "", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
      GetSystemMetrics(SM_CXFULLSCREEN) - 150, 100, 150, 150, owner, nullptr, instance(), nullptr);
  if (!note) return nullptr;
  apply_placement(note);
  ShowWindow(note, SW_SHOWNORMAL);
  if (topmost) SetWindowPos(note, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  HWND edit = note_edit(note);
  // Drawing is off while the text goes in, to avoid flicker; turning it on again does not repaint,
  // hence the InvalidateRect.
  SendMessageA(edit, WM_SETREDRAW, FALSE, 0);
  SetWindowTextA(edit, text ? text : "");
  SendMessageA(edit, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(edit, nullptr, TRUE);
  // popnote_received relies on this caret position to put the date in front of the text.
  SendMessageA(edit, EM_SETSEL, 0, 0);
  SendMessageA(edit, EM_SCROLLCARET, 0, 0);

  // Counted only once the window exists and has been placed.
  note_set_word(note, NOTE_WORD_NUMBER, ++notes_open);
  add_note_commands(note);
  note_set_word(note, NOTE_WORD_AUTO_INDENT, 0);
  UpdateWindow(note);
  return note;
}

// True also when there is nothing to do, so false means that a note really was not written.
bool notes_keep_one(HWND note) {
  HWND edit = note_edit(note);
  if (!NoteFil[0] || !edit) return true;
  std::string title(NOTE_LINE_LIMIT + 1, '\0');
  int got = GetWindowTextA(note, &title[0], static_cast<int>(title.size()));
  title.resize(got > 0 ? static_cast<size_t>(got) : 0);
  std::string text = note_edit_text(edit);
  return note_keep_append(NoteFil, title.c_str(), text.data(), text.size());
}

void notes_restore(HWND owner) {
  if (!NoteFil[0]) return;
  // Restored notes open in the normal layer and get no new date block.
  note_keep_restore(NoteFil, [owner](const std::string& title, const std::string& text) {
    note_create(owner, title.c_str(), text.c_str(), false);
  });
}

void notes_register_and_restore() {
  WNDCLASSEXA type;
  memset(&type, 0, sizeof type);
  type.cbSize = sizeof type;
  type.style = CS_BYTEALIGNCLIENT | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
  type.lpfnWndProc = note_proc;
  // Room for the words read by note_word; Windows sets them to zero for each new window.
  type.cbWndExtra = NOTE_WORDS * sizeof(LONG_PTR);
  type.hInstance = instance();
  type.hIcon = LoadIconA(instance(), MAKEINTRESOURCEA(NOTE_ICON));
  type.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  type.hbrBackground = note_brush();
  type.lpszClassName = kClass;
  // The class must exist before notes_restore, since note_create refuses to work without it.
  note_class = RegisterClassExA(&type);
  notes_open = 0;
  notes_restore(nullptr);
}

// Works in three steps: write every note, report a failure, then destroy the windows. The order
// leaves the texts on the screen while the message is shown.
void notes_close_all() {
  std::vector<HWND> notes;
  // Collected into a list first, so that no window is destroyed while the enumeration is running.
  EnumThreadWindows(GetCurrentThreadId(), collect_note, reinterpret_cast<LPARAM>(&notes));
  bool kept = true;
  if (!notes.empty() && NoteFil[0]) make_path(NoteFil, 1);
  for (HWND note : notes)
    if (!notes_keep_one(note)) kept = false;
  // The notes are still on the screen, so their texts can be copied out.
  if (!kept)
    alertf(nullptr, 0, "Vesk PopNotes", "Can not keep the open popnotes in the file\n%s\n\nThey are lost at shutdown.",
           NoteFil);
  for (HWND note : notes) DestroyWindow(note);
  if (note_class) UnregisterClassA(kClass, instance());
  // From here on note_create returns null instead of using a class that is gone.
  note_class = 0;
}

void popnote_received(CallRecord* record) {
  if (!record) return;
  // A copy for the one case that needs the caller's details after the hand-off.
  CallRecord caller;
  // Must come before popnote_take, after which the record may already be released.
  memcpy(&caller, record, sizeof caller);
  // The text behind this pointer is freed by popnote_take, so the copy must not keep it.
  caller.mesg = nullptr;
  ReceivedNote received;
  if (!popnote_take(record, &received)) return;  // the answering thread may end from here on

  HWND note = note_create(nullptr, received.title.c_str(), received.text.c_str(), true);
  if (!note) {
    // No window: the note goes to the messages rather than being lost.
    messages_header(&caller, "PopNote");
    messages_append(1, "%s", received.text.c_str());
    messages_window_show(1);
    ui_notify_main();
    return;
  }
  char date[128];
  date_line(date, sizeof date, 0, 0);
  std::string block = note_date_block(date);
  // The note forwards this to its edit control, where the caret stands at 0, so the block lands
  // before the text. FALSE keeps the insertion out of Undo.
  SendMessageA(note, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(block.c_str()));
}
