// The Messages window: the store shown in a rich-edit pane, with a menu to
// edit, revert and save it, and a double-click on a header to call back.
#include <windows.h>

#include <richedit.h>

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
constexpr LPARAM PANE_LIMIT = 0x7FFFFFF0;  // the store may grow well past 32 KiB

HWND window = nullptr;
HWND pane = nullptr;

// A line of the pane without its line end (at most `limit` characters).
std::string pane_line(LRESULT line, int limit) {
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

// Double-click: reply to the sender of the message whose header is under the caret.
void call_back() {
  CHARRANGE range{};
  SendMessageA(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  LRESULT first = SendMessageA(pane, EM_EXLINEFROMCHAR, 0, range.cpMin);
  LRESULT count = SendMessageA(pane, EM_GETLINECOUNT, 0, 0);
  std::vector<std::string> lines;
  lines.push_back(pane_line(first, CARET_LINE_SIZE));
  if (lines[0].rfind("|- ", 0) != 0) return;  // no header of either form
  size_t total = 0;
  for (LRESULT i = first + 1; i < count && total <= 32766; ++i) {
    std::string line = pane_line(i, 32765);
    if (messages_is_header(line.c_str())) break;
    total += line.size() + 2;
    lines.push_back(line);
  }
  std::string target, body;
  if (!messages_callback(lines, &target, &body)) return;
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
  // A failed save is said: the user would otherwise believe the edits kept.
  if (messages_save_text(text.c_str()) != 0)
    alertf(hwnd, 0, "Vesk Messages", "Could not write the messages file\n%s", MesgFil);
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
      ShowWindow(hwnd, SW_HIDE);
      edit_external(hwnd, MesgFil);
      messages_load();
      return;
    case MESG_CMD_REVERT:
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
  int command = pane_menu_command(chosen);
  if (command) edit_command(command);
}

// Clicks in the pane: a left click marks the messages read, a double-click
// calls back, a right click opens the context menu.
LRESULT on_pane_mouse(HWND hwnd, const MSGFILTER* filter) {
  switch (filter->msg) {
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
  SendMessageA(pane, EM_SETEVENTMASK, 0, ENM_MOUSEEVENTS);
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
      if (pane) MoveWindow(pane, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) messages_mark_read();
      return 0;
    case WM_CLOSE:
      ShowWindow(hwnd, SW_HIDE);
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
      if (reinterpret_cast<HWND>(lp) == pane) return 0;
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
    case WM_DESTROY:
      pane = nullptr;
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

bool on_window_thread() { return window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId(); }

}  // namespace

// The pane, as the portable store reaches it. Appenders on other threads send
// to it synchronously while they hold the store lock.
void messages_pane_append(const char* text, int length) {
  if (!pane || !text || length <= 0) return;
  std::string copy(text, static_cast<size_t>(length));
  CHARRANGE end = {-1, -1};
  SendMessageA(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(copy.c_str()));
  SendMessageA(pane, EM_SCROLLCARET, 0, 0);
}

void messages_pane_clear() {
  if (!pane) return;
  SendMessageA(pane, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  SendMessageA(pane, EM_EMPTYUNDOBUFFER, 0, 0);
}

void messages_pane_redraw(bool on) {
  if (!pane) return;
  SendMessageA(pane, WM_SETREDRAW, on ? TRUE : FALSE, 0);
  if (!on) return;
  InvalidateRect(pane, nullptr, TRUE);
  SendMessageA(pane, EM_EMPTYUNDOBUFFER, 0, 0);
  SendMessageA(pane, EM_SCROLLCARET, 0, 0);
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
  messages_load();
  return window;
}

void messages_window_destroy() {
  if (window) DestroyWindow(window);
  window = nullptr;
  UnregisterClassA(kClass, GetModuleHandleA(nullptr));
}

void messages_window_show(int how) {
  if (!window) return;
  bool here = on_window_thread();
  if (here && main_window && !GetWindow(window, GW_OWNER))
    SetWindowLongPtrA(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(main_window));
  switch (how) {
    case 0:
      ShowWindowAsync(window, SW_HIDE);
      return;
    case 1:
      if (here) {
        ShowWindow(window, IsIconic(window) || !IsWindowVisible(window) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(window);
      } else {
        ShowWindowAsync(window, SW_RESTORE);
      }
      // Shown to the user: what it holds counts as seen.
      messages_mark_read();
      return;
    case 2:
      if (!IsWindowVisible(window)) ShowWindowAsync(window, SW_SHOWMINNOACTIVE);
      return;
  }
}
