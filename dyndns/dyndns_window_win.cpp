// The DynDNS window (dialog 435): its thread, its buttons, the automatic
// check every minute and its layout.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calls/net.h"
#include "core/resources_win.h"
#include "core/settings.h"
#include "core/ui_win.h"
#include "dyndns/dyndns_ids.h"
#include "dyndns/dyndns_layout.h"
#include "dyndns/dyndns_nic_update.h"
#include "dyndns/dyndns_port.h"
#include "dyndns/dyndns_text.h"
#include "dyndns/dyndns_update.h"
#include "dyndns/dyndns_window.h"
#include "platform/sys.h"
#include "platform/thread.h"

namespace {

constexpr UINT CHECK_PERIOD_MS = 60000;
const char* const CAPTION = "Vesk DynDNS";
// The window's thread runs a dialog and short updates, as the answering
// threads do in the same room.
constexpr size_t WINDOW_STACK = 256 * 1024;

// One per window thread: dyndns_thread allocates it zero-filled, the dialog procedure reaches it
// through GWLP_USERDATA, and it is freed only after the window is destroyed.
struct DynWindow {
  CallRecord record;  // the update's connection; its socket is closed while none runs
  // Set while dyndns_update runs; messages pumped during its waits can lead back into run_update.
  bool busy;
  // Tells the loop in run_window to stop; the window is destroyed there and not in a message
  // handler.
  bool ended;
  DynSizes sizes;
  int widest;  // the list's widest entry in pixels
};

// Set by the window's thread and read by callers of dyndns_open, hence atomic.
std::atomic<HWND> window_handle{nullptr};
// Covers more than window_handle does: it is true from before the thread starts until its state
// has been freed.
std::atomic<bool> thread_alive{false};

HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

DynWindow* state_of(HWND dialog) { return window_state<DynWindow>(dialog); }

DynRect rect_of(HWND dialog, int id) {
  RECT r;
  GetWindowRect(item(dialog, id), &r);
  // A RECT is passed as two points, turning both corners from screen into dialog coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void place(HWND dialog, int id, const DynRect& r) {
  SetWindowPos(item(dialog, id), nullptr, r.x, r.y, r.w, r.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void lay_out(HWND dialog, const DynWindow* w) {
  RECT client;
  GetClientRect(dialog, &client);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  const DynLayout l = dyndns_layout(client.right, client.bottom, w->sizes);
  place(dialog, IDC_DYNDNS_HELP, l.help);
  place(dialog, IDC_DYNDNS_TIME, l.time);
  place(dialog, IDC_DYNDNS_LIST, l.list);
  place(dialog, IDC_DYNDNS_UPDATE, l.update);
  place(dialog, IDC_DYNDNS_DEACTIVATE, l.deactivate);
  place(dialog, IDC_DYNDNS_CANCEL, l.cancel);
  place(dialog, IDC_DYNDNS_LINE1, l.line1);
  place(dialog, IDC_DYNDNS_LINE2, l.line2);
  place(dialog, IDC_DYNDNS_STATUS, l.status);
  InvalidateRect(dialog, nullptr, TRUE);
}

void show_last_update(HWND dialog, bool with_check) {
  char update[64];
  // DynaTime is an int; going through unsigned keeps times past 2147483647 positive, so a stored
  // -2147483648 reads as 2147483648.
  dyndns_calendar_text(update, sizeof update, static_cast<time_t>(static_cast<unsigned>(DynaTime)));
  if (!with_check) {
    set_item_textf(dialog, IDC_DYNDNS_TIME, "Last IP Update was at %s", update);
    return;
  }
  char check[64];
  dyndns_calendar_text(check, sizeof check, sys_now());
  set_item_textf(dialog, IDC_DYNDNS_TIME, "Last IP Check  was at %sLast IP Update was at %s", check, update);
}

void hang_up(DynWindow* w) { net_close(&w->record.sock); }

// Returns only when the update is over. Meanwhile CANCEL is the one usable button of the three,
// and the buttons are restored whatever the update's result was.
void run_update(HWND dialog, DynWindow* w, int activate) {
  if (w->busy) return;
  w->busy = true;
  EnableWindow(item(dialog, IDC_DYNDNS_UPDATE), FALSE);
  EnableWindow(item(dialog, IDC_DYNDNS_DEACTIVATE), FALSE);
  ShowWindow(item(dialog, IDC_DYNDNS_CANCEL), SW_SHOW);
  EnableWindow(item(dialog, IDC_DYNDNS_CANCEL), TRUE);
  dyndns_update(dialog, item(dialog, IDC_DYNDNS_LIST), activate, &w->record);
  EnableWindow(item(dialog, IDC_DYNDNS_CANCEL), FALSE);
  ShowWindow(item(dialog, IDC_DYNDNS_CANCEL), SW_HIDE);
  EnableWindow(item(dialog, IDC_DYNDNS_UPDATE), TRUE);
  EnableWindow(item(dialog, IDC_DYNDNS_DEACTIVATE), TRUE);
  w->busy = false;
}

// Hanging up makes a running update fail and return, which it must do before run_window's loop can
// see `ended` and destroy the window.
void end_window(HWND dialog, DynWindow* w) {
  KillTimer(dialog, IDT_DYNDNS);
  hang_up(w);
  w->ended = true;
  // GetMessageA does not return for messages that are sent rather than posted, so without a posted
  // one the loop could sleep on with `ended` set.
  PostMessageA(dialog, WM_NULL, 0, 0);  // wakes the window's loop
}

void timer_tick(HWND dialog, DynWindow* w) {
  switch (DynaEnab) {
    case 1:
      SetDlgItemTextA(dialog, IDC_DYNDNS_UPDATE, "Activate/Update");
      KillTimer(dialog, IDT_DYNDNS);
      return;
    case 2: {
      SetDlgItemTextA(dialog, IDC_DYNDNS_UPDATE, "Automatic");
      show_last_update(dialog, true);
      if (w->record.sock != -1 || w->busy) return;
      if (dyndns_auto_due(item(dialog, IDC_DYNDNS_LIST), &w->record))
        PostMessageA(dialog, WM_COMMAND, IDM_DYNDNS_TICK, 0);
      return;
    }
    default:
      end_window(dialog, w);
      return;
  }
}

void open_window(HWND dialog, DynWindow* w) {
  window_set_state(dialog, w);
  window_handle = dialog;
  if (res_icon_help)
    SendDlgItemMessageA(dialog, IDC_DYNDNS_HELP, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(res_icon_help));
  SendDlgItemMessageA(dialog, IDC_DYNDNS_LIST, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)),
                      FALSE);
  show_last_update(dialog, false);
  w->sizes.help = rect_of(dialog, IDC_DYNDNS_HELP);
  w->sizes.time = rect_of(dialog, IDC_DYNDNS_TIME);
  w->sizes.list = rect_of(dialog, IDC_DYNDNS_LIST);
  w->sizes.button = rect_of(dialog, IDC_DYNDNS_UPDATE);
  lay_out(dialog, w);
  if (DynaEnab != 2) {
    ShowWindow(dialog, SW_SHOW);
    return;
  }
  // Automatic mode works hidden from the start: the window only shows when
  // the identity button asks for it.
  SetDlgItemTextA(dialog, IDC_DYNDNS_UPDATE, "Automatic");
  SetTimer(dialog, IDT_DYNDNS, CHECK_PERIOD_MS, nullptr);
  PostMessageA(dialog, WM_TIMER, IDT_DYNDNS, 0);
}

void on_command(HWND dialog, DynWindow* w, int id) {
  switch (id) {
    case IDC_DYNDNS_UPDATE:
      // The user asks: a provider's stop answer no longer holds.
      DynaStop = 0;
      if (DynaEnab == 2) {
        SetDlgItemTextA(dialog, IDC_DYNDNS_UPDATE, "Automatic");
        SetTimer(dialog, IDT_DYNDNS, CHECK_PERIOD_MS, nullptr);
      }
      run_update(dialog, w, 1);
      return;
    case IDM_DYNDNS_TICK:
      run_update(dialog, w, 1);
      return;
    case IDC_DYNDNS_DEACTIVATE:
      SetDlgItemTextA(dialog, IDC_DYNDNS_UPDATE, "Activate/Update");
      KillTimer(dialog, IDT_DYNDNS);
      run_update(dialog, w, 0);
      return;
    case IDC_DYNDNS_CANCEL:
      // The update that runs sees its socket closed and restores the buttons.
      hang_up(w);
      return;
    case IDC_DYNDNS_HELP:
      PostMessageA(dialog, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
      return;
    case IDCANCEL:
      if (DynaEnab == 2)
        ShowWindow(dialog, SW_HIDE);
      else
        end_window(dialog, w);
      return;
  }
}

INT_PTR CALLBACK dyndns_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  DynWindow* w = state_of(dialog);
  switch (message) {
    case WM_INITDIALOG:
      open_window(dialog, reinterpret_cast<DynWindow*>(lparam));
      return TRUE;
    case WM_COMMAND:
      if (w) on_command(dialog, w, LOWORD(wparam));
      return TRUE;
    case WM_TIMER:
      if (w && wparam == IDT_DYNDNS) timer_tick(dialog, w);
      return TRUE;
    case WM_CLOSE:
      if (w) on_command(dialog, w, IDCANCEL);
      return TRUE;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off before the
      // comparison.
      if ((wparam & 0xfff0) == SC_MINIMIZE) {
        ShowWindow(dialog, SW_HIDE);
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      return FALSE;
    case WM_SIZE:
      // A minimized window has no client area worth laying out.
      if (w && wparam != SIZE_MINIMIZED) lay_out(dialog, w);
      return TRUE;
    case WM_GETMINMAXINFO: {
      MINMAXINFO* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize.x = DYNDNS_MIN_WIDTH;
      limits->ptMinTrackSize.y = DYNDNS_MIN_HEIGHT;
      return TRUE;
    }
    case WM_HELP:
    case WM_SETCURSOR:
      return dialog_help_message(dialog, message, wparam, lparam) ? TRUE : FALSE;
  }
  return FALSE;
}

// The window runs modeless with a loop of its own, so that in automatic mode
// it can stay hidden from the start (a modal dialog shows itself once idle).
void run_window(DynWindow* w) {
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DYNDNS), nullptr, dyndns_proc,
                                   reinterpret_cast<LPARAM>(w));
  if (!dialog) return;
  MSG message;
  // `ended` is tested before each wait. GetMessageA gives 0 for WM_QUIT and -1 on an error, and
  // both end the loop.
  while (!w->ended && GetMessageA(&message, nullptr, 0, 0) > 0) {
    // Handles the dialog keys such as Tab and Esc, the latter arriving as IDCANCEL.
    if (IsDialogMessageA(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // Cleared before the window goes, so that dyndns_open stops picking up the handle; until the
  // thread ends, thread_alive keeps it from starting a second one.
  window_handle = nullptr;
  DestroyWindow(dialog);
}

void dyndns_thread(void*) {
  DynWindow* w = static_cast<DynWindow*>(calloc(1, sizeof(DynWindow)));
  if (w) {
    call_record_init(&w->record);
    w->record.sock = -1;
    run_window(w);
    free(w);
  }
  thread_alive = false;
}

}  // namespace

void dyndns_open(UiWindow owner) {
  HWND existing = window_handle.load();
  if (existing) {
    ShowWindow(existing, SW_RESTORE);
    SetForegroundWindow(existing);
    return;
  }
  if (DynaEnab == 0) return;
  if (thread_alive.exchange(true)) return;  // the window is being made
  if (!sys_thread_start(dyndns_thread, nullptr, WINDOW_STACK)) {
    thread_alive = false;
    alert_box(TEMPLATE_REPORT, owner, 0, CAPTION, "Can not start thread!");
  }
}

void dyndns_list_clear(UiWindow list) {
  SendMessageA(static_cast<HWND>(list), LB_RESETCONTENT, 0, 0);
  HWND dialog = GetParent(static_cast<HWND>(list));
  // Starts the width measurement afresh, matching the extent of 0 set below.
  if (DynWindow* w = state_of(dialog)) w->widest = 0;
  SendMessageA(static_cast<HWND>(list), LB_SETHORIZONTALEXTENT, 0, 0);
}

void dyndns_list_entry(UiWindow list, const char* entry, bool result) {
  HWND box = static_cast<HWND>(list);
  LRESULT index = SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  // LB_ERR and LB_ERRSPACE are negative: nothing was added, so there is no entry to select or
  // scroll to.
  if (index < 0) return;
  if (result) SendMessageA(box, LB_SETSEL, TRUE, index);
  SendMessageA(box, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
  int width = 0, height = 0;
  DynWindow* w = state_of(GetParent(box));
  // Measured in the font that open_window gave the list. The extent only grows: with `widest` at
  // 300, an entry 295 pixels wide gives 303, while one of 290 changes nothing.
  if (w && entry[0] && text_extent(box, entry, static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT)), &width, &height) &&
      width + 8 > w->widest) {
    w->widest = width + 8;
    SendMessageA(box, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(w->widest), 0);
  }
}

void dyndns_time_text(UiWindow window, const char* text) {
  SetDlgItemTextA(static_cast<HWND>(window), IDC_DYNDNS_TIME, text);
}

// Gives null when there is no main window.
UiWindow dyndns_identity_button() {
  HWND main = static_cast<HWND>(main_window);
  return main ? GetDlgItem(main, IDC_DYNDNS_MAIN_IDENTITY) : nullptr;
}
