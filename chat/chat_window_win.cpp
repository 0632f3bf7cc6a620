// The chat window (dialog 301): opening, layout and divider, cursors, the
// disconnect display, closing, and the chat port's window functions.
#include "chat/chat_window_win.h"

#include <richedit.h>

#include <cstring>
#include <ctime>

#include "calls/answer_port.h"
#include "calls/net.h"
#include "calls/sealed_key_pool.h"
#include "chat/chat_ids.h"
#include "chat/chat_port.h"
#include "chat/chat_window_layout.h"
#include "chat/chat_window_menu.h"
#include "chat/chat_window_texts.h"
#include "chat/chat_wire.h"
#include "chat/pane.h"
#include "chat/privacy.h"
#include "chat/privacy_wait.h"
#include "chat/sealed.h"
#include "core/ini.h"
#include "core/resources_win.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "platform/sys.h"
#include "platform/thread.h"

std::atomic<int> chat_windows_open{0};
COLORREF chat_background[2] = {CHAT_LOCAL_BACKGROUND, CHAT_REMOTE_BACKGROUND};
COLORREF chat_text_colour[2] = {CHAT_TEXT_WHITE, CHAT_TEXT_WHITE};
COLORREF chat_custom_colours[16];

namespace {

static_assert(sizeof(WINDOWPLACEMENT) == WINDOW_PLACEMENT_SIZE, "the stored placement is 44 bytes");

void place_window(ChatWindow* w, int open_count) {
  WINDOWPLACEMENT wp;
  memset(&wp, 0, sizeof wp);
  if (!settings_get_struct("Window", &wp, WINDOW_PLACEMENT_SIZE)) {
    wp.length = sizeof wp;
    if (!GetWindowPlacement(w->dialog, &wp)) return;
  }
  wp.length = sizeof wp;
  const int shift = chat_cascade_offset(GetSystemMetrics(SM_CYBORDER), GetSystemMetrics(SM_CYCAPTION), open_count);
  OffsetRect(&wp.rcNormalPosition, shift, shift);
  // A chat opens where it can be seen, never minimised.
  if (wp.showCmd == SW_SHOWMINIMIZED || wp.showCmd == SW_MINIMIZE || wp.showCmd == SW_HIDE) wp.showCmd = SW_SHOWNORMAL;
  SetWindowPlacement(w->dialog, &wp);
}

constexpr UINT_PTR PRIVACY_WAIT_TIMER = 7;

// The receive worker's stack: it shows the password dialog of a request.
constexpr size_t WORKER_STACK = 256 * 1024;

void worker_body(void* p) {
  ChatWindow* w = static_cast<ChatWindow*>(p);
  chat_receive_loop(w->dialog);
  HWND dialog = w->dialog;  // the window may be gone as soon as it hears of this end
  w->worker_done = true;
  PostMessageA(dialog, WM_NULL, 0, 0);  // wakes a window waiting for this end
}

void start_worker(ChatWindow* w) {
  w->worker_started = sys_thread_start(worker_body, w, WORKER_STACK);
  if (!w->worker_started) {
    w->worker_done = true;
    alert_box(TEMPLATE_REPORT, w->dialog, 0, "Vesk Chat Error", "Can not start thread!");
  }
}

void send_prepared_text(ChatWindow* w) {
  CallRecord* r = w->record;
  if ((r->opts & CF_INCOMING) || !(r->opts & CF_PRESET) || r->mlen <= 0 || !r->mesg) return;
  const int length = static_cast<int>(strnlen(r->mesg, static_cast<size_t>(r->mlen)));
  if (length > 0) chat_send(w->dialog, r->mesg, length, CHAT_SHOW);
}

BOOL open_window(HWND dialog, ChatWindow* w) {
  w->dialog = dialog;
  window_set_state(dialog, w);
  const int open_count = ++chat_windows_open;
  w->pane[CHAT_PANE_LOCAL] = GetDlgItem(dialog, IDC_CHAT_LOCAL);
  w->pane[CHAT_PANE_REMOTE] = GetDlgItem(dialog, IDC_CHAT_REMOTE);
  // Room for the whole bounded text (pane_apply keeps it within the limit).
  for (ChatPane pane : w->pane) pane_set_capacity(pane, 2 * CHAT_PANE_LIMIT);
  w->focused = -1;
  w->menu_open = false;
  w->wrap_bits = ClientWrap;
  w->split = settings_get_int("Split", 0);

  place_window(w, open_count);
  if (res_icon_normal) {
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(res_icon_normal));
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(res_icon_normal));
  }
  char caption[CALL_TEXT_SIZE + 32];
  chat_caption(w->record, caption, sizeof caption);
  SetWindowTextA(dialog, caption);

  chat_apply_wrap(w);
  chat_apply_looks(w);
  chat_subclass_panes(w);
  DragAcceptFiles(w->pane[CHAT_PANE_LOCAL], ServerPutFile ? TRUE : FALSE);
  HMENU menu = GetMenu(dialog);
  EnableMenuItem(menu, CMD_ECHO, MF_BYCOMMAND | (chat_echo_allowed(w->record->opts) ? MF_ENABLED : MF_GRAYED));
  chat_set_levels(w->record, 0);
  if (sealed_capable(w->record)) sealed_key_prepare();  // level 4 or 5 then finds its key made
  w->record->scnt = 0;
  w->record->rcnt = 0;
  chat_relayout(w);

  start_worker(w);
  // Looks once a second whether a privacy request has waited too long.
  SetTimer(dialog, PRIVACY_WAIT_TIMER, 1000, nullptr);
  send_prepared_text(w);
  SetFocus(w->pane[CHAT_PANE_LOCAL]);
  return FALSE;  // the focus is set
}

// The divider: dragged with the left button on the window's own surface.
void drag_divider(ChatWindow* w, LPARAM at) {
  SetCursor(res_cursor_splitter);
  SetCapture(w->dialog);
  int previous = HIWORD(at);
  MSG m;
  while (GetCapture() == w->dialog && GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_LBUTTONUP) break;
    if (m.message == WM_MOUSEMOVE) {
      const int y = HIWORD(m.lParam);
      if (y > 0x7fff || y == previous) continue;
      w->split = chat_drag_split(w->split, previous, y);
      previous = y;
      chat_relayout(w);
      SendMessageA(w->pane[CHAT_PANE_LOCAL], EM_SCROLLCARET, 0, 0);
      SendMessageA(w->pane[CHAT_PANE_REMOTE], EM_SCROLLCARET, 0, 0);
      continue;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  ReleaseCapture();
}

bool over_scroll_bar(int hit) { return hit == HTVSCROLL || hit == HTHSCROLL; }

}  // namespace

// The cursor over the window's surface and panes; false leaves it to the system.
bool chat_set_cursor(ChatWindow* w, HWND under, int hit) {
  if (w->menu_open) return false;
  HCURSOR c = nullptr;
  if (under == w->dialog && hit == HTCLIENT) {
    c = res_cursor_back;
  } else if (under == w->pane[CHAT_PANE_LOCAL]) {
    const bool typing = GetFocus() == under && !over_scroll_bar(hit);
    c = typing ? res_cursor_ibeam : res_cursor_local;
  } else if (under == w->pane[CHAT_PANE_REMOTE]) {
    c = res_cursor_remote;
  }
  if (!c) return false;
  SetCursor(c);
  return true;
}

namespace {

// The receive worker reads the socket until it ends: while it may, the
// window only hangs up, which wakes it; the window closes once the worker
// waits in its report of the end, or has ended.
void end_connection(ChatWindow* w) {
  if (w->worker_started && !w->worker_done && !w->worker_parked)
    net_hang_up(&w->record->sock);
  else
    net_close(&w->record->sock);
}

void wait_for_worker(ChatWindow* w) {
  while (!w->worker_done) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        return;
      }
      if (!IsDialogMessageA(w->dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
    }
  }
}

void destroy_window(ChatWindow* w) {
  --chat_windows_open;
  if (w->record) end_connection(w);
  DragAcceptFiles(w->pane[CHAT_PANE_LOCAL], FALSE);
  chat_unsubclass_panes(w);
}

bool program_active() {
  DWORD process = 0;
  HWND front = GetForegroundWindow();
  if (front) GetWindowThreadProcessId(front, &process);
  return front && process == GetCurrentProcessId();
}

// The partner's scrambled text is not left on the screen while the user
// works in another program.
void privacy_display(ChatWindow* w, bool active) {
  HWND remote = w->pane[CHAT_PANE_REMOTE];
  const bool hide = !active && w->record && chat_level_in(w->record) > 0;
  if (hide != (IsWindowVisible(remote) == FALSE)) ShowWindow(remote, hide ? SW_HIDE : SW_SHOW);
}

INT_PTR CALLBACK chat_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) return open_window(dialog, reinterpret_cast<ChatWindow*>(lparam));
  ChatWindow* w = chat_state(dialog);
  if (!w) return FALSE;
  switch (message) {
    case WM_SIZE:
      chat_relayout(w);
      return TRUE;
    case WM_COMMAND:
      return chat_command(w, LOWORD(wparam)) ? TRUE : FALSE;
    case WM_INITMENUPOPUP:
      chat_menu_opening(w, reinterpret_cast<HMENU>(wparam));
      return TRUE;
    case WM_LBUTTONDOWN:
      drag_divider(w, lparam);
      return TRUE;
    case WM_SETCURSOR:
      if (!chat_set_cursor(w, reinterpret_cast<HWND>(wparam), static_cast<short>(LOWORD(lparam)))) return FALSE;
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_ACTIVATEAPP:
      privacy_display(w, wparam != FALSE);
      return FALSE;
    case MSG_CHAT_PRIVACY_DISPLAY:
      privacy_display(w, program_active());
      return TRUE;
    case MSG_CHAT_DISCONNECT:
      w->worker_parked = true;  // sent by the worker, which waits for the answer
      chat_disconnect_show(w, static_cast<int>(wparam));
      w->worker_parked = false;
      return TRUE;
    case WM_TIMER:
      if (wparam != PRIVACY_WAIT_TIMER) return FALSE;
      if (w->record) privacy_wait_check(dialog, w->record, sys_monotonic_ms());
      return TRUE;
    case WM_CLOSE:
      chat_close(w);
      return TRUE;
    case WM_DESTROY:
      KillTimer(dialog, PRIVACY_WAIT_TIMER);
      if (w->record) privacy_wait_drop(w->record);
      destroy_window(w);
      return FALSE;
  }
  return FALSE;
}

}  // namespace

ChatWindow* chat_state(HWND dialog) { return dialog ? window_state<ChatWindow>(dialog) : nullptr; }

int chat_pane_index(const ChatWindow* w, HWND pane) {
  if (!w || !pane) return -1;
  if (pane == w->pane[CHAT_PANE_LOCAL]) return CHAT_PANE_LOCAL;
  if (pane == w->pane[CHAT_PANE_REMOTE]) return CHAT_PANE_REMOTE;
  return -1;
}

bool chat_is_window_thread(const ChatWindow* w) { return GetCurrentThreadId() == w->thread_id; }

void chat_relayout(ChatWindow* w) {
  RECT client;
  if (!GetClientRect(w->dialog, &client)) return;
  ChatLayout l = chat_layout(client.right, client.bottom, &w->split);
  auto put = [](HWND h, const ChatPaneRect& r) { MoveWindow(h, r.x, r.y, r.width, r.height < 0 ? 0 : r.height, TRUE); };
  put(w->pane[CHAT_PANE_LOCAL], l.local);
  put(w->pane[CHAT_PANE_REMOTE], l.remote);
  put(GetDlgItem(w->dialog, IDC_CHAT_STATUS), l.status);
  InvalidateRect(w->dialog, nullptr, TRUE);
}

void chat_disconnect_show(ChatWindow* w, int which) {
  CallRecord* r = w->record;
  if (!r || r->sign != CALL_SIGN || which < 0 || which > 1) return;
  if (chat_level_in(r) > 0) SetWindowTextA(w->pane[CHAT_PANE_REMOTE], "");
  end_connection(w);
  // The network helpers close a socket that the partner closed before this
  // display runs: the call ended all the same, so its duration is kept.
  if (!(r->opts & CF_TIMER_STOPPED)) {
    r->opts |= CF_TIMER_STOPPED;
    r->time = static_cast<int32_t>(time(nullptr) - r->time);
  }
  char caption[256];
  char shown[256];
  GetWindowTextA(w->dialog, caption, sizeof caption);
  chat_disconnected_caption(caption, shown, sizeof shown);
  SetWindowTextA(w->dialog, shown);
  // The text fades into the pane's background; the background takes the text's colour.
  if (!w->faded[which]) {
    w->faded[which] = true;
    HWND pane = w->pane[which];
    CHARFORMATA cf;
    memset(&cf, 0, sizeof cf);
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = chat_background[which];
    SendMessageA(pane, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
    SendMessageA(pane, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(chat_text_colour[which]));
  }
  chat_stop_recording(w);
}

void chat_close(ChatWindow* w) {
  if (w->closing) return;
  w->closing = true;
  chat_disconnect_show(w, CHAT_PANE_LOCAL);
  // The worker writes into the panes until it ends: keep them until then.
  wait_for_worker(w);
  EndDialog(w->dialog, 0);
}

int chat_window_run(CallRecord* record) {
  if (!record) return -1;
  ChatWindow w;
  w.record = record;
  w.thread_id = GetCurrentThreadId();
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CHAT), nullptr, chat_proc,
                                   reinterpret_cast<LPARAM>(&w));
  // The hang-up wakes the worker; the socket is closed once it has ended.
  net_hang_up(&record->sock);
  while (w.worker_started && !w.worker_done) Sleep(10);
  net_close(&record->sock);
  sealed_forget(record);  // the keys of levels 4 and 5, now that nothing reads or sends
  if (w.recording) fclose(w.recording);
  return result == -1 ? -1 : 0;
}

// ---- the chat port's window side

CallRecord* chat_window_record(UiWindow window) {
  ChatWindow* w = chat_state(static_cast<HWND>(window));
  return w ? w->record : nullptr;
}

ChatPane chat_window_pane(UiWindow window, int which) {
  ChatWindow* w = chat_state(static_cast<HWND>(window));
  if (!w || which < 0 || which > 1) return nullptr;
  return w->pane[which];
}

void chat_window_status(UiWindow window, const char* text) {
  if (!window) return;
  SetDlgItemTextA(static_cast<HWND>(window), IDC_CHAT_STATUS, text ? text : "");
  // The levels changed: the remote pane may have to go out of sight at once.
  PostMessageA(static_cast<HWND>(window), MSG_CHAT_PRIVACY_DISPLAY, 0, 0);
}

void chat_window_disconnect(UiWindow window, int which) {
  ChatWindow* w = chat_state(static_cast<HWND>(window));
  if (!w) return;
  if (chat_is_window_thread(w)) {
    chat_disconnect_show(w, which);
    return;
  }
  // The receive worker, as it ends: the window does it on its own thread.
  SendMessageA(w->dialog, MSG_CHAT_DISCONNECT, static_cast<WPARAM>(which), 0);
  chat_worker_recording_end(w);
}
