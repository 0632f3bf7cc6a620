// The Log window: a plain list of log lines with a menu to filter, reload,
// edit and save, where a double-click on a header calls that party back.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/call_record.h"
#include "core/control_text_win.h"
#include "core/editor.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "log/log_menu_ids.h"
#include "log/log_view.h"
#include "log/log_window.h"

namespace {

const char kClass[] = "vesk:log";
constexpr int LOG_ICON = 108;
constexpr int LIST_ID = 1;
// Room for 1024 characters and the NUL, the same limit as the text log_callback_target extracts.
constexpr int CALLBACK_LINE_SIZE = 1025;

HWND window = nullptr;
HWND list = nullptr;
LONG widest = 0;         // horizontal extent of the longest line, for the scroll bar
DWORD owner_thread = 0;  // the thread that made the window and runs its messages

// Lines written on other threads wait here until the window's thread takes
// them, a batch at a time: a writer never waits for the window (unless this
// many lines are waiting already).
constexpr UINT MSG_LOG_PENDING = WM_APP + 1;
constexpr size_t PENDING_MAX = 4096;
std::mutex pending_lock;
std::vector<std::string> pending;
bool pending_posted = false;  // a MSG_LOG_PENDING is on its way

bool on_owner_thread() { return owner_thread != 0 && GetCurrentThreadId() == owner_thread; }

// Measures the font make_list gives the list, since a DC from GetDC starts out with the system
// font. The old font goes back in before the DC is released, and 8 pixels stand in when no width
// is reported.
int char_width() {
  HDC dc = GetDC(list);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  return tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
}

// Appends lines to the list and makes the last one current (the window's thread).
void add_now(const std::vector<std::string>& lines) {
  static int width = 0;
  if (!width) width = char_width();
  LRESULT last = LB_ERR;
  for (const std::string& line : lines) {
    last = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    LONG extent = static_cast<LONG>(line.size() + 1) * width;
    if (extent > widest) {
      widest = extent;
      SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest), 0);
    }
  }
  if (last >= 0) SendMessageA(list, LB_SETCARETINDEX, static_cast<WPARAM>(last), FALSE);
}

// The window's thread takes the lines other threads wrote, in one redraw.
void take_pending() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> hold(pending_lock);
    lines.swap(pending);
    pending_posted = false;
  }
  if (lines.empty() || !list) return;
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  add_now(lines);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void call_back_selected() {
  LRESULT index = SendMessageA(list, LB_GETCARETINDEX, 0, 0);
  if (index == LB_ERR) return;
  std::string line = list_item_text(list, static_cast<int>(index));
  if (line.empty()) return;
  if (line.size() >= CALLBACK_LINE_SIZE) line.resize(CALLBACK_LINE_SIZE - 1);
  char target[CALLBACK_LINE_SIZE];
  if (log_callback_target(line.c_str(), target, sizeof target) <= 0) return;
  CallRequest* request = call_request_new(0, target, nullptr);
  // talk_start owns the request from here, also when it fails.
  if (request && talk_start(request) != 0)
    alert_box(TEMPLATE_REPORT, GetParent(list), 0, nullptr, "Can not start thread!");
}

void check_view_menu(HMENU menu) {
  const int items[] = {LOG_CMD_VIEW_ALL,      LOG_CMD_VIEW_INCOMING, LOG_CMD_VIEW_CHAT, LOG_CMD_VIEW_FILES,
                       LOG_CMD_VIEW_MESSAGES, LOG_CMD_VIEW_POPNOTES, LOG_CMD_VIEW_TEXT, LOG_CMD_VIEW_WWW};
  // WM_INITMENUPOPUP arrives for whichever popup opens; an id that is not in that menu is left
  // alone by CheckMenuItem.
  for (int id : items) CheckMenuItem(menu, id, MF_BYCOMMAND | (log_view_checked(id) ? MF_CHECKED : MF_UNCHECKED));
}

// Only a negative result is reported: log_save also returns 0 when the user answers No, and that
// is not a failure.
void save(HWND owner) {
  if (!LogsFil[0]) return;
  // A failed save is said: the user would otherwise believe the file replaced.
  if (log_save(owner) < 0) alertf(owner, 0, "Vesk Log", "Could not write the log file\n%s", LogsFil);
}

void on_command(HWND hwnd, int id) {
  switch (id) {
    case LOG_CMD_EDIT:
      edit_external(hwnd, LogsFil);
      log_reload();
      return;
    case LOG_CMD_REVERT:
      log_reload();
      return;
    case LOG_CMD_SAVE:
      save(hwnd);
      return;
    case LOG_CMD_EXIT:
      ShowWindow(hwnd, SW_HIDE);
      return;
    case LOG_CMD_ABOUT:
      about_open(hwnd);
      return;
    default:
      // The filter is applied while the file is read, not to the lines already listed, so a
      // changed filter needs a reload. Ids that are no View command, and "all" when nothing is
      // filtered, return false and cost no reload.
      if (log_view_command(id)) log_reload();
  }
}

// Where the platform gives both windows the very same default rectangle, the
// Log window steps down and right by a caption, so neither hides the other.
void cascade_from(HWND other) {
  RECT mine, theirs;
  if (!other || !GetWindowRect(window, &mine) || !GetWindowRect(other, &theirs) || !EqualRect(&mine, &theirs)) return;
  // With a 23 pixel caption and a 4 pixel frame the step is 27, so a window at 100,100 moves to
  // 127,127. The zero width and height below are ignored because of SWP_NOSIZE.
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  SetWindowPos(window, nullptr, mine.left + step, mine.top + step, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void make_list(HWND hwnd) {
  // Created with no size; WM_SIZE stretches it over the client area. Without LBS_SORT the lines
  // stay in the order they were added, which a save relies on. LBS_NOTIFY brings the double-click
  // and LBS_WANTKEYBOARDINPUT the WM_VKEYTOITEM message, both handled in log_proc.
  list = CreateWindowExA(0, "LISTBOX", "",
                         WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL |
                             LBS_WANTKEYBOARDINPUT | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS | LBS_NOTIFY,
                         0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(LIST_ID), GetModuleHandleA(nullptr), nullptr);
  // Must stay the font that char_width measures, or the scroll range no longer fits the text.
  if (list) SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), FALSE);
}

LRESULT CALLBACK log_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      make_list(hwnd);
      return list ? 0 : -1;
    case WM_SETFOCUS:
      if (list) SetFocus(list);
      return 0;
    case WM_SIZE:
      if (list) MoveWindow(list, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return 0;
    case WM_CLOSE:
      ShowWindow(hwnd, SW_HIDE);
      return 0;
    case WM_INITMENUPOPUP:
      check_view_menu(reinterpret_cast<HMENU>(wp));
      return 0;
    case WM_VKEYTOITEM:
      return -1;  // the list's own keys
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lp) == list) {
        if (HIWORD(wp) == LBN_DBLCLK) call_back_selected();
        return 0;
      }
      on_command(hwnd, LOWORD(wp));
      return 0;
    case MSG_LOG_PENDING:
      take_pending();
      return 0;
    case WM_DESTROY:
      list = nullptr;
      {
        std::lock_guard<std::mutex> hold(pending_lock);
        pending.clear();
      }
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

// The list, as the portable log code reaches it. Lines written on other
// threads are queued for the window's thread (see log_view_add).
void log_view_add(const std::vector<std::string>& lines) {
  if (!list || lines.empty()) return;
  if (on_owner_thread()) {
    take_pending();  // what came before goes first
    add_now(lines);
    return;
  }
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(pending_lock);
    pending.insert(pending.end(), lines.begin(), lines.end());
    post = !pending_posted;
    pending_posted = true;
  }
  // A message that could not be posted is posted by the next writer.
  if (post && !PostMessageA(window, MSG_LOG_PENDING, 0, 0)) {
    std::lock_guard<std::mutex> hold(pending_lock);
    pending_posted = false;
  }
}

void log_view_make_room() {
  if (!window || on_owner_thread()) return;
  bool full = false;
  {
    std::lock_guard<std::mutex> hold(pending_lock);
    full = pending.size() >= PENDING_MAX;
  }
  // The window has fallen behind: wait until its thread has taken them.
  if (full) SendMessageA(window, MSG_LOG_PENDING, 0, 0);
}

void log_view_clear() {
  {
    std::lock_guard<std::mutex> hold(pending_lock);
    pending.clear();
  }
  if (!list) return;
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  widest = 0;
  SendMessageA(list, LB_SETHORIZONTALEXTENT, 0, 0);
}

// Turning WM_SETREDRAW on again does not paint what changed meanwhile, so the whole list is
// invalidated. Each switch to false needs a later true, or the list stays frozen on screen.
void log_view_redraw(bool on) {
  if (!list) return;
  SendMessageA(list, WM_SETREDRAW, on ? TRUE : FALSE, 0);
  if (on) InvalidateRect(list, nullptr, TRUE);
}

std::vector<std::string> log_view_lines() {
  std::vector<std::string> lines;
  if (!list) return lines;
  if (on_owner_thread()) take_pending();
  LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) lines.push_back(list_item_text(list, static_cast<int>(i)));
  return lines;
}

UiWindow log_window_create() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = log_proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(LOG_ICON));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszMenuName = MAKEINTRESOURCEA(LOG_MENU);
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  // No owner until first shown (see log_window_show): a window owned by the
  // main window would end with it, before shutdown saves this one's placement.
  window = CreateWindowExA(0, kClass, "Vesk Log", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window) return nullptr;
  owner_thread = GetCurrentThreadId();
  WINDOWPLACEMENT placement{};
  static_assert(sizeof placement == WINDOW_PLACEMENT_SIZE, "the stored placement is 44 bytes");
  if (settings_get_struct("LogWinPos", &placement, sizeof placement)) {
    placement.length = sizeof placement;
    placement.showCmd = SW_HIDE;
    SetWindowPlacement(window, &placement);
  } else {
    cascade_from(static_cast<HWND>(messages_window));
  }
  log_window = window;
  log_reload();
  return window;
}

// The window goes first, because a class cannot be unregistered while a window of it exists.
// DestroyWindow works only on the thread that created the window.
void log_window_destroy() {
  if (window) DestroyWindow(window);
  window = nullptr;
  UnregisterClassA(kClass, GetModuleHandleA(nullptr));
}

void log_window_show() {
  if (!window) return;
  // The window is made without an owner; it is owned by the main window from
  // its first showing on.
  if (main_window && !GetWindow(window, GW_OWNER))
    SetWindowLongPtrA(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(main_window));
  // SW_RESTORE brings back a minimised or hidden window; one already on screen gets SW_SHOW, which
  // leaves a maximised window maximised.
  ShowWindow(window, IsIconic(window) || !IsWindowVisible(window) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window);
}
