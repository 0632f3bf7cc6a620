// The Setup dialog (310): its tabs and pages, the lamps that twinkle while
// changes are pending, and Apply, which stores the pages and acts on them.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "calls/ring_rule.h"
#include "core/globals.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "log/log.h"
#include "ui/context_help_win.h"
#include "ui/main_ids.h"
#include "ui/main_win.h"
#include "ui/main_window.h"
#include "ui/setup.h"
#include "ui/setup_ids.h"
#include "ui/setup_win.h"
#include "web/http.h"

SetupWindow setup_window;
int setup_last_page = 0;

namespace {

constexpr int TAB_WIDTH = 55;
constexpr int TAB_HEIGHT = 20;
constexpr UINT LAMP_PERIOD_MS = 250;
constexpr UINT BEEP_GAP_MS = 3000;
constexpr const char* REFUSAL_CAPTION = "Vesk Setup";
const int LAMPS[] = {IDC_SETUP_LAMP1, IDC_SETUP_LAMP2, IDC_SETUP_LAMP3};

HICON icon(int id) { return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id)); }

void set_lamps(bool twinkle) {
  for (int id : LAMPS) {
    int picture = twinkle && (rand() & 1) ? SETUP_ICON_INDICATOR_LIT : SETUP_ICON_INDICATOR;
    SendDlgItemMessageA(setup_window.dialog, id, STM_SETICON, reinterpret_cast<WPARAM>(icon(picture)), 0);
  }
}

void changes_done() {
  HWND dialog = setup_window.dialog;
  KillTimer(dialog, IDT_SETUP_LAMPS);
  setup_window.changed = false;
  set_lamps(false);
  // Apply must not keep the focus once it is disabled: the dialog would lose the keyboard.
  if (GetFocus() == GetDlgItem(dialog, IDC_SETUP_APPLY)) SetFocus(GetDlgItem(dialog, IDC_SETUP_OK));
  EnableWindow(GetDlgItem(dialog, IDC_SETUP_APPLY), FALSE);
}

// The error beep three times, 3 seconds apart, on a thread timer, so that the
// dialog does not stop meanwhile and the beeps go on after it has closed.
int beeps_left = 0;
UINT_PTR beep_timer = 0;

VOID CALLBACK beep_tick(HWND, UINT, UINT_PTR, DWORD) {
  MessageBeep(MB_ICONHAND);
  if (--beeps_left <= 0 && beep_timer) {
    KillTimer(nullptr, beep_timer);
    beep_timer = 0;
  }
}

void three_beeps() {
  MessageBeep(MB_ICONHAND);
  beeps_left = 2;
  if (!beep_timer) beep_timer = SetTimer(nullptr, 0, BEEP_GAP_MS, beep_tick);
}

void show_refusal(const SetupPlan& plan) {
  setup_show_page(plan.page);
  HWND field = GetDlgItem(setup_window.pages[plan.page], plan.control);
  alert_box(TEMPLATE_REPORT, setup_window.dialog, 0, REFUSAL_CAPTION, plan.message);
  if (field) {
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
  }
}

// What an Apply asks of the rest of the program, at once.
void carry_out(const SetupPlan& plan) {
  HWND main = static_cast<HWND>(main_window);
  if (plan.url_refused) three_beeps();
  if (plan.open_dyndns && main) PostMessageA(main, WM_COMMAND, IDC_MAIN_IDENTITY, 0);
  if (plan.start_blink) main_blink_timer_start();
  // Without the tray option the window cannot stay in the tray: there would be no way back.
  if (plan.tray_changed && !(minimize_mode & MINIMIZE_TRAY_BIT) && in_tray && main) tray_leave(main);
  if (plan.rebuild_menu && main) system_menu_build();
  if (plan.log_lines_changed) log_reload();
  if (plan.web_switch) http_apply_setting(plan.old_server_http);
}

void close_setup() {
  HWND dialog = setup_window.dialog;
  KillTimer(dialog, IDT_SETUP_LAMPS);
  setup_window.changed = false;
  SendDlgItemMessageA(dialog, IDC_SETUP_TABS, TCM_DELETEALLITEMS, 0, 0);
  for (HWND& p : setup_window.pages) {
    if (p) DestroyWindow(p);
    p = nullptr;
  }
  EndDialog(dialog, 0);
}

// Apply; with `closing` (OK) the dialog then closes. A refused Apply keeps it open.
void setup_apply(HWND dialog, bool closing) {
  if (!setup_window.changed && !setup_window.hits_reset) {
    // Nothing to store: the settings file is left as it is.
    if (closing) close_setup();
    return;
  }
  SetupValues values;
  setup_pages_read(&values);
  SetupPlan plan;
  setup_apply_values(values, setup_window.hits_reset, &plan);
  if (plan.refused) {
    show_refusal(plan);
    return;
  }
  setup_window.hits_reset = false;
  changes_done();
  carry_out(plan);
  if (closing && IsWindow(dialog)) close_setup();
}

void insert_tabs(HWND tabs) {
  SendMessageA(tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(TAB_WIDTH, TAB_HEIGHT));
  for (int i = 0; i < SETUP_PAGE_COUNT; ++i) {
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(SETUP_PAGES[i].label);
    SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
}

// The pages lie over the tab control's display area, above it in the order of windows.
void create_pages(HWND dialog) {
  HWND tabs = GetDlgItem(dialog, IDC_SETUP_TABS);
  RECT area;
  GetWindowRect(tabs, &area);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
  SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  for (int i = 0; i < SETUP_PAGE_COUNT; ++i) {
    HWND p = setup_page_create(dialog, i);
    setup_window.pages[i] = p;
    if (p)
      SetWindowPos(p, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top, SWP_NOACTIVATE);
  }
}

void setup_init(HWND dialog) {
  setup_window = SetupWindow();
  setup_window.dialog = dialog;
  if (setup_last_page < 0 || setup_last_page >= SETUP_PAGE_COUNT) setup_last_page = 0;

  insert_tabs(GetDlgItem(dialog, IDC_SETUP_TABS));
  create_pages(dialog);
  trim_system_menu(dialog, TRIM_ADD_HELP);
  char port[16];
  ring_port_label(listen_port, port, sizeof port);
  SetDlgItemTextA(dialog, IDC_SETUP_PORT, port);

  // Filling sends change notifications of its own: they are not the user's.
  setup_window.filling = true;
  SetupValues values;
  setup_values_load(&values);
  setup_pages_prepare();
  setup_pages_fill(values);
  setup_window.filling = false;

  set_lamps(false);
  setup_window.shown = -1;
  setup_show_page(setup_last_page);
}

bool on_notify(HWND dialog, const NMHDR* header) {
  if (header->idFrom != IDC_SETUP_TABS || header->code != static_cast<UINT>(TCN_SELCHANGE)) return false;
  int index = static_cast<int>(SendDlgItemMessageA(dialog, IDC_SETUP_TABS, TCM_GETCURSEL, 0, 0));
  if (index >= 0 && index < SETUP_PAGE_COUNT) setup_show_page(index);
  return true;
}

// A help request made in context-help mode names the page the click fell on:
// look for the control under the point inside that page.
void page_help(HWND dialog, HELPINFO* request) {
  HWND target = static_cast<HWND>(request->hItemHandle);
  for (HWND p : setup_window.pages) {
    if (!p || p != target) continue;
    HWND best = nullptr;
    LONG best_area = 0;
    for (HWND c = GetWindow(p, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r;
      if (!IsWindowVisible(c) || !GetWindowRect(c, &r) || !PtInRect(&r, request->MousePos)) continue;
      LONG area = (r.right - r.left) * (r.bottom - r.top);
      if (!best || area < best_area) best = c, best_area = area;
    }
    if (best) {
      request->hItemHandle = best;
      request->iCtrlId = GetDlgCtrlID(best);
    }
  }
  help_popup(dialog, request);
}

INT_PTR CALLBACK setup_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_HELP) {
    page_help(dialog, reinterpret_cast<HELPINFO*>(lparam));
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  if (message == WM_SETCURSOR) dialog_help_message(dialog, message, wparam, lparam);
  switch (message) {
    case WM_INITDIALOG:
      setup_init(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_SETUP_OK:
          setup_apply(dialog, true);
          return TRUE;
        case IDC_SETUP_APPLY:
          setup_apply(dialog, false);
          return TRUE;
        case IDC_SETUP_CANCEL:
          close_setup();
          return TRUE;
        default:
          return FALSE;
      }
    case WM_NOTIFY:
      return on_notify(dialog, reinterpret_cast<const NMHDR*>(lparam)) ? TRUE : FALSE;
    case WM_TIMER:
      if (wparam == IDT_SETUP_LAMPS && setup_window.changed) set_lamps(true);
      return TRUE;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) != SC_CONTEXTHELP) return FALSE;
      context_help_mode(dialog);
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_CLOSE:
      close_setup();
      return TRUE;
    case WM_DESTROY:
      KillTimer(dialog, IDT_SETUP_LAMPS);
      setup_window.dialog = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void setup_mark_changed() {
  if (setup_window.filling || !setup_window.dialog) return;
  if (setup_window.changed) return;
  setup_window.changed = true;
  EnableWindow(GetDlgItem(setup_window.dialog, IDC_SETUP_APPLY), TRUE);
  SetTimer(setup_window.dialog, IDT_SETUP_LAMPS, LAMP_PERIOD_MS, nullptr);
}

void setup_show_page(int index) {
  if (index < 0 || index >= SETUP_PAGE_COUNT) return;
  HWND dialog = setup_window.dialog;
  if (setup_window.shown >= 0 && setup_window.shown != index && setup_window.pages[setup_window.shown])
    ShowWindow(setup_window.pages[setup_window.shown], SW_HIDE);
  setup_window.shown = index;
  setup_last_page = index;
  SendDlgItemMessageA(dialog, IDC_SETUP_TABS, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (HWND p = setup_window.pages[index]) ShowWindow(p, SW_SHOW);
}

void setup_open(UiWindow owner) {
  if (HWND open = setup_window.dialog) {
    if (IsIconic(open)) ShowWindow(open, SW_RESTORE);
    SetForegroundWindow(open);
    return;
  }
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&classes);
  DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SETUP), static_cast<HWND>(owner), setup_proc, 0);
}
