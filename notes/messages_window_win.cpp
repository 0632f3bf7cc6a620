// The Messages window: the store shown in a rich-edit pane, with a menu to
// edit, revert and save it, and a double-click on a header to call back.
#include <windows.h>

#include <richedit.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "core/call_record.h"
#include "core/context_menu_win.h"
#include "core/editor.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "notes/message_pages.h"
#include "notes/message_store.h"
#include "notes/messages.h"
#include "notes/messages_ids.h"
#include "notes/messages_pane.h"
#include "notes/messages_window.h"
#include "notes/messages_window_menu.h"

namespace {

const char kClass[] = "vesk:mesg";
constexpr int PROGRAM_ICON = 101;
constexpr int PANE_ID = 1;
constexpr int CARET_LINE_SIZE = 1020;
constexpr int STATUS_ID = 2;
constexpr LPARAM PANE_LIMIT = 0x7FFFFFF0;  // the store may grow well past 32 KiB
// Posted by the store: new text to take. And: see whether the user has
// reached the top, where older entries are read in.
constexpr UINT MSG_STORE_NEW = WM_APP + 1;
constexpr UINT MSG_CHECK_TOP = WM_APP + 2;
// Posted when the window is shown: a pane that follows the newest messages
// shows its end once it is on the screen.
constexpr UINT MSG_FOLLOW_END = WM_APP + 3;

HWND window = nullptr;
HWND pane = nullptr;
HWND status = nullptr;
std::atomic<bool> wake_posted{false};
long long shown_from = 0;  // where the pane's text begins in the file
// The file was rewritten (archived) under the user's edits: the pane no
// longer matches it, and Save would write entries twice.
bool pane_stale = false;

// A line of the pane without its line end (at most `limit` characters).
std::string pane_line(LRESULT line, int limit) {
  // EM_GETLINE reads the buffer's size from its first WORD, so limit has to fit in 16 bits. The
  // copied line has no terminating NUL; the returned count gives its length.
  std::vector<char> buffer(static_cast<size_t>(limit) + 2, '\0');
  *reinterpret_cast<WORD*>(buffer.data()) = static_cast<WORD>(limit);
  LRESULT n = SendMessageA(pane, EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer.data()));
  if (n <= 0) return std::string();
  std::string text(buffer.data(), static_cast<size_t>(n));
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

bool selection_empty() {
  CHARRANGE range{};
  SendMessageA(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range.cpMin == range.cpMax;
}

LRESULT pane_length() { return SendMessageA(pane, WM_GETTEXTLENGTH, 0, 0); }

void show_status() {
  if (!status) return;
  std::string text;
  if (!MesgFil[0]) {
    text = "The messages are kept in this window only (no messages file is set).";
  } else {
    text = message_pages_status(shown_from, message_store_size(), message_store_archive_name());
    if (shown_from > 0 && pane_length() >= MESSAGE_PANE_MAX) text += " Older ones: File > Edit.";
  }
  SetWindowTextA(status, text.c_str());
}

// The end of the pane in view, its last line at the bottom: a caret merely
// scrolled into view may leave the last line at the top, the page above it
// out of sight, and the pane looking empty.
void scroll_to_end() { SendMessageA(pane, WM_VSCROLL, SB_BOTTOM, 0); }

// The caret at the end: the user follows the newest messages.
bool caret_at_end() {
  CHARRANGE range{};
  SendMessageA(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range.cpMin >= pane_length();
}

// Inserts text at a place in the pane without counting as the user's edit.
void pane_insert(LONG at, const std::string& text) {
  if (text.empty()) return;
  const LRESULT modified = SendMessageA(pane, EM_GETMODIFY, 0, 0);
  CHARRANGE place = {at, at};
  SendMessageA(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&place));
  SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageA(pane, EM_SETMODIFY, static_cast<WPARAM>(modified), 0);
}

void fill_newest() {
  std::string dropped;
  bool reload = false;
  message_store_take_new(&dropped, &reload);  // the newest page holds them
  if (!MesgFil[0]) {
    pane_insert(-1, dropped);  // without a file the pane is the store
    show_status();
    return;
  }
  MessagePage page;
  if (!message_page_newest(MESSAGE_PAGE_BYTES, &page)) page = MessagePage();
  SendMessageA(pane, WM_SETREDRAW, FALSE, 0);
  SendMessageA(pane, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(page.text.c_str()));
  SendMessageA(pane, EM_SETMODIFY, FALSE, 0);
  SendMessageA(pane, EM_EMPTYUNDOBUFFER, 0, 0);
  SendMessageA(pane, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(pane, nullptr, TRUE);
  CHARRANGE end = {-1, -1};
  SendMessageA(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  scroll_to_end();
  shown_from = page.offset;
  pane_stale = false;
  show_status();
}

// New text from the store goes at the end; a pane grown past its bound, or a
// file rewritten by the archive, starts again from the newest page, unless
// the user has edits that a reload would throw away.
void take_new_text() {
  wake_posted = false;
  std::string text;
  bool reload = false;
  message_store_take_new(&text, &reload);
  const bool edited = SendMessageA(pane, EM_GETMODIFY, 0, 0) != 0;
  if ((reload || pane_length() + static_cast<LRESULT>(text.size()) > MESSAGE_PANE_MAX) && !edited && MesgFil[0]) {
    fill_newest();
    return;
  }
  if (reload) pane_stale = true;
  CHARRANGE before{};
  SendMessageA(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&before));
  const bool at_end = caret_at_end();
  pane_insert(-1, text);
  if (at_end) {
    scroll_to_end();
  } else {
    SendMessageA(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&before));
  }
  show_status();
}

// At the top of the pane with older entries in the file: read the page before.
void check_top() {
  if (!pane || shown_from <= 0 || pane_stale || pane_length() >= MESSAGE_PANE_MAX) return;
  if (SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0) != 0) return;
  MessagePage page;
  if (!message_page_older(shown_from, MESSAGE_PAGE_BYTES, &page) || page.text.empty()) return;
  const LRESULT lines_before = SendMessageA(pane, EM_GETLINECOUNT, 0, 0);
  CHARRANGE selection{};
  SendMessageA(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  const LRESULT length_before = pane_length();
  SendMessageA(pane, WM_SETREDRAW, FALSE, 0);
  pane_insert(0, page.text);
  const LRESULT lines_added = SendMessageA(pane, EM_GETLINECOUNT, 0, 0) - lines_before;
  const LONG moved = static_cast<LONG>(pane_length() - length_before);
  selection.cpMin += moved;
  selection.cpMax += moved;
  SendMessageA(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  SendMessageA(pane, EM_LINESCROLL, 0, lines_added);
  SendMessageA(pane, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(pane, nullptr, TRUE);
  shown_from = page.offset;
  show_status();
}

// Double-click: reply to the sender of the message whose header is under the caret.
void call_back() {
  CHARRANGE range{};
  SendMessageA(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  // The header is looked for on the line where the selection starts.
  LRESULT first = SendMessageA(pane, EM_EXLINEFROMCHAR, 0, range.cpMin);
  LRESULT count = SendMessageA(pane, EM_GETLINECOUNT, 0, 0);
  std::vector<std::string> lines;
  lines.push_back(pane_line(first, CARET_LINE_SIZE));
  if (lines[0].rfind("|- ", 0) != 0) return;  // no header of either form
  size_t total = 0;
  // This bound only stops the gathering; messages_callback makes the exact cut. With total at
  // 32000, a line of 1000 is still added (33002), and messages_callback then leaves it out because
  // it would pass 32766.
  for (LRESULT i = first + 1; i < count && total <= 32766; ++i) {
    std::string line = pane_line(i, 32765);
    if (messages_is_header(line.c_str())) break;
    total += line.size() + 2;
    lines.push_back(line);
  }
  std::string target, body;
  if (!messages_callback(lines, &target, &body)) return;
  // A header without text below it calls back with a null body.
  CallRequest* request = call_request_new(0, target.c_str(), body.empty() ? nullptr : body.c_str());
  // talk_start owns the request from here, also when it fails.
  if (request && talk_start(request) != 0)
    alert_box(TEMPLATE_REPORT, GetParent(pane), 0, nullptr, "Can not start thread!");
}

void save(HWND hwnd) {
  if (!MesgFil[0]) return;
  LRESULT length = SendMessageA(pane, WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) SendMessageA(pane, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(strlen(text.c_str()));
  // Messages that arrive meanwhile are taken into the pane first, so that the
  // rewrite keeps them.
  int result = -2;
  for (int tries = 0; tries < 10 && result == -2 && !pane_stale; ++tries) {
    result = messages_save_text(text.c_str(), shown_from);
    if (result == -2) {
      take_new_text();
      text = messages_pane_text();
    }
  }
  if (pane_stale) {
    alertf(hwnd, 0, "Vesk Messages",
           "The oldest messages were moved to the archive while you edited,\nso the window no longer matches the "
           "file and your edits were NOT saved.\nCopy what you changed, choose Revert, and save again.");
    return;
  }
  // A failed save is said: the user would otherwise believe the edits kept.
  if (result != 0) {
    alertf(hwnd, 0, "Vesk Messages", "Could not write the messages file\n%s", MesgFil);
    return;
  }
  SendMessageA(pane, EM_SETMODIFY, FALSE, 0);
}

void edit_command(int id) {
  switch (id) {
    case MESG_CMD_UNDO:
      SendMessageA(pane, EM_UNDO, 0, 0);
      break;
    case MESG_CMD_CUT:
      SendMessageA(pane, WM_CUT, 0, 0);
      break;
    case MESG_CMD_COPY:
      SendMessageA(pane, WM_COPY, 0, 0);
      break;
    case MESG_CMD_PASTE:
      SendMessageA(pane, WM_PASTE, 0, 0);
      break;
    case MESG_CMD_DELETE:
      // Replacing the selection with nothing deletes it; TRUE lets Undo bring it back.
      SendMessageA(pane, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
      break;
    case MESG_CMD_SELECT_ALL:
      SendMessageA(pane, EM_SETSEL, 0, -1);
      break;
  }
}

void on_command(HWND hwnd, int id) {
  switch (id) {
    case MESG_CMD_EDIT:
      // Hidden while the file is edited elsewhere; the reload afterwards replaces the pane's text,
      // including edits that were not saved.
      ShowWindow(hwnd, SW_HIDE);
      edit_external(hwnd, MesgFil);
      messages_load();
      return;
    case MESG_CMD_REVERT:
      // Rereading the file also sets both message counters to the headers found there, so nothing
      // counts as unread afterwards. If the file can't be opened, the pane keeps its text but the
      // counters are zero.
      messages_load();
      return;
    case MESG_CMD_SAVE:
      save(hwnd);
      return;
    case MESG_CMD_EXIT:
      ShowWindow(hwnd, SW_HIDE);
      return;
    case MESG_CMD_ABOUT:
      about_open(hwnd);
      return;
    default:
      edit_command(id);
  }
}

// Runs each time a menu is about to open, since selection, clipboard and undo state change without
// the menu being told.
void enable_edit_menu(HMENU menu) {
  bool none = selection_empty();
  UINT grey = MF_BYCOMMAND | MF_GRAYED;
  UINT on = MF_BYCOMMAND | MF_ENABLED;
  EnableMenuItem(menu, MESG_CMD_CUT, none ? grey : on);
  EnableMenuItem(menu, MESG_CMD_COPY, none ? grey : on);
  EnableMenuItem(menu, MESG_CMD_DELETE, none ? grey : on);
  EnableMenuItem(menu, MESG_CMD_PASTE, IsClipboardFormatAvailable(CF_TEXT) ? on : grey);
  EnableMenuItem(menu, MESG_CMD_UNDO, SendMessageA(pane, EM_CANUNDO, 0, 0) ? on : grey);
}

// The pane's context menu: Cut, Undo, Copy, Paste, Select All and Delete,
// under the "MessageLog" header.
void context_menu_at(HWND, POINT screen) {
  const int chosen = context_menu_track(pane, screen, false, MESSAGES_PANE_LETTERS, MESSAGES_PANE_HEADER);
  // A dismissed menu maps to 0 and does nothing.
  int command = pane_menu_command(chosen);
  if (command) edit_command(command);
}

// Clicks in the pane: a left click marks the messages read, a double-click
// calls back, a right click opens the context menu.
LRESULT on_pane_mouse(HWND hwnd, const MSGFILTER* filter) {
  switch (filter->msg) {
    case WM_MOUSEWHEEL:
    case WM_KEYUP:
      PostMessageA(hwnd, MSG_CHECK_TOP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
      messages_mark_read();
      return 0;
    case WM_LBUTTONDBLCLK:
      call_back();
      return 1;
    case WM_RBUTTONUP: {
      POINT point;
      GetCursorPos(&point);
      context_menu_at(hwnd, point);
      return 1;
    }
    case WM_RBUTTONDOWN:
      return 1;
  }
  return 0;
}

void make_pane(HWND hwnd) {
  pane = CreateWindowExA(0, "RICHEDIT", "",
                         WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                             ES_AUTOHSCROLL | ES_NOHIDESEL,
                         0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(PANE_ID), GetModuleHandleA(nullptr), nullptr);
  if (!pane) return;
  SendMessageA(pane, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), FALSE);
  SendMessageA(pane, EM_EXLIMITTEXT, 0, PANE_LIMIT);
  SendMessageA(pane, EM_SETEVENTMASK, 0, ENM_MOUSEEVENTS | ENM_KEYEVENTS | ENM_SCROLL);
  status = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 0, 0, hwnd,
                           reinterpret_cast<HMENU>(STATUS_ID), GetModuleHandleA(nullptr), nullptr);
  if (status) SendMessageA(status, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_VAR_FONT)), FALSE);
}

// The pane fills the client area above the status line.
void lay_out(int width, int height) {
  const int line = status ? 18 : 0;
  if (pane) {
    const bool follow = caret_at_end();
    MoveWindow(pane, 0, 0, width, height > line ? height - line : 0, TRUE);
    if (follow) scroll_to_end();
  }
  if (status) MoveWindow(status, 2, height > line ? height - line + 2 : 0, width > 4 ? width - 4 : 0, line - 2, TRUE);
}

LRESULT CALLBACK mesg_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      make_pane(hwnd);
      return pane ? 0 : -1;
    case WM_SETFOCUS:
      if (pane) SetFocus(pane);
      return 0;
    case WM_SIZE:
      lay_out(LOWORD(lp), HIWORD(lp));
      if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) messages_mark_read();
      return 0;
    case WM_CLOSE:
      ShowWindow(hwnd, SW_HIDE);
      return 0;
    case WM_SHOWWINDOW:
      if (wp) PostMessageA(hwnd, MSG_FOLLOW_END, 0, 0);
      break;
    case MSG_FOLLOW_END:
      if (pane && caret_at_end()) scroll_to_end();
      return 0;
    case WM_INITMENUPOPUP:
      enable_edit_menu(reinterpret_cast<HMENU>(wp));
      return 0;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lp);
      if (header->hwndFrom == pane && header->code == EN_MSGFILTER)
        return on_pane_mouse(hwnd, reinterpret_cast<const MSGFILTER*>(lp));
      return 0;
    }
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lp) == pane) {
        if (HIWORD(wp) == EN_VSCROLL) PostMessageA(hwnd, MSG_CHECK_TOP, 0, 0);
        return 0;
      }
      on_command(hwnd, LOWORD(wp));
      return 0;
    // Others may write to the window as if it were the pane.
    case WM_SETTEXT:
    case EM_SETSEL:
    case EM_EXSETSEL:
    case EM_SCROLLCARET:
    case EM_LINESCROLL:
    case WM_VSCROLL:
    case EM_REPLACESEL:
      return pane ? SendMessageA(pane, msg, wp, lp) : 0;
    case MSG_STORE_NEW:
      if (pane) take_new_text();
      return 0;
    case MSG_CHECK_TOP:
      check_top();
      return 0;
    case WM_DESTROY:
      pane = nullptr;
      status = nullptr;
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

bool on_window_thread() { return window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId(); }

}  // namespace

// The pane, as the portable store reaches it. Appenders on other threads only
// post: the window takes the text on its own thread, so that no message
// waits for the rich-edit's layout.
void messages_pane_wake() {
  if (!window || wake_posted.exchange(true)) return;
  if (!PostMessageA(window, MSG_STORE_NEW, 0, 0)) wake_posted = false;
}

void messages_pane_reload() {
  if (pane) fill_newest();
}

void messages_pane_clear() {
  if (!pane) return;
  SendMessageA(pane, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  // Otherwise Undo could act on text from before the clearing.
  SendMessageA(pane, EM_EMPTYUNDOBUFFER, 0, 0);
}

std::string messages_pane_text() {
  if (!pane) return std::string();
  LRESULT length = SendMessageA(pane, WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) SendMessageA(pane, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(strlen(text.c_str()));
  return text;
}

UiWindow messages_window_create() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  LoadLibraryA("RichEd32.Dll");  // normally loaded at start-up already
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = mesg_proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(PROGRAM_ICON));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszMenuName = MAKEINTRESOURCEA(MESG_MENU);
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  // No owner until first shown: a window owned by the main window would end
  // with it, before shutdown saves this one's placement.
  window = CreateWindowExA(0, kClass, "Vesk Messages", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window) return nullptr;
  WINDOWPLACEMENT placement{};
  if (settings_get_struct("MesgWinPos", &placement, sizeof placement)) {
    placement.length = sizeof placement;
    placement.showCmd = SW_HIDE;
    SetWindowPlacement(window, &placement);
  }
  messages_window = window;
  // The newest page only: the count runs on a thread of its own (start-up began it).
  messages_pane_reload();
  return window;
}

void messages_window_destroy() {
  // The window goes first, because a class can't be unregistered while a window of it exists.
  if (window) DestroyWindow(window);
  window = nullptr;
  UnregisterClassA(kClass, GetModuleHandleA(nullptr));
}

void messages_window_show(int how) {
  if (!window) return;
  bool here = on_window_thread();
  // Gives the window its owner late, in case main_window was not yet set at creation; done on the
  // window's own thread only.
  if (here && main_window && !GetWindow(window, GW_OWNER))
    SetWindowLongPtrA(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(main_window));
  switch (how) {
    case 0:
      // The asynchronous form does not wait for the window's thread, so a caller on another thread
      // can't block on it.
      ShowWindowAsync(window, SW_HIDE);
      return;
    case 1:
      if (here) {
        // SW_RESTORE would shrink a maximised window, so one that is already visible and not
        // minimised gets SW_SHOW.
        ShowWindow(window, IsIconic(window) || !IsWindowVisible(window) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(window);
      } else {
        ShowWindowAsync(window, SW_RESTORE);
      }
      // Shown to the user: what it holds counts as seen.
      messages_mark_read();
      return;
    case 2:
      // SW_SHOWMINNOACTIVE leaves the focus where the user is working.
      if (!IsWindowVisible(window)) ShowWindowAsync(window, SW_SHOWMINNOACTIVE);
      return;
  }
}
