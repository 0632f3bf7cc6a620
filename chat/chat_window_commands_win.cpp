// The chat window's menu 900: its commands and the state of its items.
#include <windows.h>

#include <richedit.h>

#include <cstdio>
#include <ctime>

#include "chat/chat_port.h"
#include "chat/chat_window_menu.h"
#include "chat/chat_window_texts.h"
#include "chat/chat_window_win.h"
#include "chat/chat_wire.h"
#include "chat/privacy.h"
#include "core/context_menu_win.h"
#include "core/icon_ids.h"
#include "core/ui_port.h"

namespace {

// Turns menu ids into actions on the chat window: chat_command does the small ones here and hands
// the larger ones to functions declared elsewhere. chat_menu_opening recomputes the grey and check
// states from the window's current state, while the echo and top-most toggles also set their own
// check mark at once. Paste, remote save and echo test their condition again when the command
// arrives, so they do not depend on the item having been greyed. Copy and Select All act on the
// focused pane, which is the local one unless the remote pane has the focus.
HWND focused_pane(ChatWindow* w) {
  return w->pane[w->focused == CHAT_PANE_REMOTE ? CHAT_PANE_REMOTE : CHAT_PANE_LOCAL];
}

// The socket is loaded atomically because another thread may change it; -1 means the call is
// closed, and chat_call_time is told so along with the stored and the present time.
void show_call_time(ChatWindow* w) {
  CallRecord* r = w->record;
  const bool open = __atomic_load_n(&r->sock, __ATOMIC_ACQUIRE) != -1;
  const ChatCallTime t = chat_call_time(r->opts, open, r->time, static_cast<int64_t>(time(nullptr)));
  char text[128];
  chat_call_time_text(t, text, sizeof text);
  alert_box(TEMPLATE_REPORT, w->dialog, ICON_CLOCK, "Call Time", text);
}

// Prints the address octets in memory order. They are read as unsigned char so that an octet above
// 127 does not become a huge number under %u; the longest result has 23 characters and fits the
// buffer.
void visit_web_page(ChatWindow* w) {
  const auto* b = reinterpret_cast<const unsigned char*>(&w->record->addr.address);
  char url[40];
  snprintf(url, sizeof url, "http://%u.%u.%u.%u/", b[0], b[1], b[2], b[3]);
  shell_open(w->dialog, url);
}

// Flips only the CF_ECHO bit. The receive worker tests it after each piece it shows, so the change
// works from the next test on, without a new call.
void toggle_echo(ChatWindow* w) {
  w->record->opts ^= CF_ECHO;
  CheckMenuItem(GetMenu(w->dialog), CMD_ECHO, MF_BYCOMMAND | ((w->record->opts & CF_ECHO) ? MF_CHECKED : MF_UNCHECKED));
}

// The editor gets a copy: what the user picks there does not change the call.
void add_partner_to_book(ChatWindow* w) {
  char text[CALL_TEXT_SIZE];
  snprintf(text, sizeof text, "%s", w->record->call);
  address_book_edit(w->dialog, text);
}

// Clears by sending one CHAT_CLEAR character through chat_send instead of emptying the control
// directly.
void clear_local(ChatWindow* w) {
  const char clear = CHAT_CLEAR;
  chat_send(w->dialog, &clear, 1, CHAT_SHOW);
}

}  // namespace

void chat_toggle_top_most(ChatWindow* w) {
  w->top_most = !w->top_most;
  // SWP_NOMOVE and SWP_NOSIZE make the four zeros ignored, so only the stacking order changes;
  // SWP_NOACTIVATE leaves the active window as it is.
  SetWindowPos(w->dialog, w->top_most ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  CheckMenuItem(GetMenu(w->dialog), CMD_STAY_ON_TOP, MF_BYCOMMAND | (w->top_most ? MF_CHECKED : MF_UNCHECKED));
}

void chat_menu_opening(ChatWindow* w, HMENU) {
  // The menu passed in is not used: MF_BYCOMMAND finds an item in any submenu of the dialog's
  // menu, whichever pop-up is opening.
  HMENU menu = GetMenu(w->dialog);
  if (!menu || !w->record) return;
  ChatMenuInput in;
  in.opts = w->record->opts;
  in.levels = chat_levels(w->record);
  in.wrap_bits = w->wrap_bits;
  in.focus_local = w->focused == CHAT_PANE_LOCAL;
  in.has_selection = pane_has_selection(focused_pane(w));
  in.recording = w->recording != nullptr;
  in.top_most = w->top_most;
  for (const ChatMenuItemState& s : chat_menu_state(in)) {
    EnableMenuItem(menu, static_cast<UINT>(s.id), MF_BYCOMMAND | (s.enabled ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(menu, static_cast<UINT>(s.id), MF_BYCOMMAND | (s.checked ? MF_CHECKED : MF_UNCHECKED));
  }
}

// Returns true for every id it knows, even when a condition kept the command from doing anything,
// and false for the rest.
bool chat_command(ChatWindow* w, int id) {
  if (id >= CMD_PLAIN && id <= CMD_LEVEL5) {
    // The ids from CMD_PLAIN to CMD_LEVEL5 must stay consecutive and in order: the distance from
    // CMD_PLAIN is the level asked for, so CMD_PLAIN itself requests 0 and CMD_PLAIN + 2 requests
    // 2.
    privacy_request(w->dialog, id - CMD_PLAIN);
    return true;
  }
  switch (id) {
    case CMD_SEND_FILES:
      chat_send_files(w);
      return true;
    case CMD_SEND_DIRECTORY:
      chat_send_directory(w);
      return true;
    case CMD_DISCONNECT:
      chat_disconnect_show(w, CHAT_PANE_LOCAL);
      return true;
    case CMD_EXIT:
    // Dialog keyboard handling turns Esc into IDCANCEL, so Esc closes the chat just as Exit does.
    case IDCANCEL:
      chat_close(w);
      return true;
    case IDOK:
      return true;  // Enter outside the panes does nothing
    case CMD_COPY:
      SendMessageA(focused_pane(w), WM_COPY, 0, 0);
      return true;
    case CMD_PASTE:
      if (w->focused == CHAT_PANE_LOCAL) chat_paste(w);
      return true;
    case CMD_SELECT_ALL:
      SendMessageA(focused_pane(w), EM_SETSEL, 0, -1);
      return true;
    case CMD_LOCAL_CLEAR:
      clear_local(w);
      return true;
    case CMD_REMOTE_CLEAR:
      // Empties the control on this side only; unlike the local clear, nothing is sent.
      SetWindowTextA(w->pane[CHAT_PANE_REMOTE], "");
      return true;
    case CMD_LOCAL_FONT:
      chat_choose_font(w, CHAT_PANE_LOCAL);
      return true;
    case CMD_REMOTE_FONT:
      chat_choose_font(w, CHAT_PANE_REMOTE);
      return true;
    case CMD_LOCAL_BACKGROUND:
      chat_choose_background(w, CHAT_PANE_LOCAL);
      return true;
    case CMD_REMOTE_BACKGROUND:
      chat_choose_background(w, CHAT_PANE_REMOTE);
      return true;
    case CMD_LOCAL_WRAP:
      chat_toggle_wrap(w, CHAT_PANE_LOCAL);
      return true;
    case CMD_REMOTE_WRAP:
      chat_toggle_wrap(w, CHAT_PANE_REMOTE);
      return true;
    case CMD_LOCAL_SAVE:
      chat_transcript(w, CHAT_PANE_LOCAL);
      return true;
    case CMD_REMOTE_SAVE:
      // Does nothing, and shows no message, while the incoming level is not 0.
      if (chat_level_in(w->record) == 0) chat_transcript(w, CHAT_PANE_REMOTE);
      return true;
    case CMD_ECHO:
      if (chat_echo_allowed(w->record->opts)) toggle_echo(w);
      return true;
    case CMD_SAVE_SETTINGS:
      chat_save_settings(w);
      return true;
    case CMD_STAY_ON_TOP:
      chat_toggle_top_most(w);
      return true;
    case CMD_ADDRESS_BOOK:
      add_partner_to_book(w);
      return true;
    case CMD_WEB_PAGE:
      visit_web_page(w);
      return true;
    case CMD_CALL_TIME:
      show_call_time(w);
      return true;
    case CMD_RECORD:
      chat_toggle_recording(w);
      return true;
    case CMD_RESYNCH:
      privacy_request(w->dialog, CHAT_RESYNCH);
      return true;
    case CMD_ABOUT:
      about_open(w->dialog);
      return true;
  }
  return false;
}
