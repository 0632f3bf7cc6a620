// The main window (dialog 307): the hub of the program, running on the
// main thread for the program's whole life.
#include <windows.h>

#include <shellapi.h>

#include "calls/net.h"
#include "core/globals.h"
#include "core/ipc.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "dyndns/dyndns_window.h"
#include "log/log_window.h"
#include "notes/messages_window.h"
#include "notes/popnotes.h"
#include "ui/context_help_win.h"
#include "ui/ipc_window.h"
#include "ui/main_ids.h"
#include "ui/main_win.h"
#include "ui/main_window.h"
#include "ui/setup.h"

namespace {

constexpr LPARAM SHOW_MINIMIZED_NO_ACTIVATE = 7;  // SW_SHOWMINNOACTIVE
constexpr UINT MSG_SHOWN = 0x8008;                // private: the window is up, start the rest
UINT taskbar_created = 0;
void (*after_show)() = nullptr;

VOID CALLBACK refresh_tick(HWND, UINT, UINT_PTR, DWORD) { main_refresh(); }

// The labels under the icon buttons act as the buttons, also through their
// mnemonics: the dialog manager clicks what says it is a button, where a
// label's mnemonic would only move the focus on.
WNDPROC label_default_proc = nullptr;

LRESULT CALLBACK label_proc(HWND label, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETDLGCODE) return DLGC_BUTTON;
  if (message == BM_CLICK) {
    HWND dialog = GetParent(label);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(label), BN_CLICKED), reinterpret_cast<LPARAM>(label));
    return 0;
  }
  return CallWindowProcA(label_default_proc, label, message, wparam, lparam);
}

void make_labels_buttons(HWND window) {
  static const int labels[] = {IDC_MAIN_TALK_LABEL, IDC_MAIN_MESSAGES_LABEL, IDC_MAIN_LOG_LABEL, IDC_MAIN_SETUP_LABEL,
                               IDC_MAIN_ABOUT_LABEL};
  for (int id : labels) {
    HWND label = GetDlgItem(window, id);
    if (!label) continue;
    WNDPROC previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(label_proc)));
    if (!label_default_proc) label_default_proc = previous;
  }
}

void set_button_icon(HWND window, int control, HICON icon) {
  if (icon) SendDlgItemMessageA(window, control, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

void main_init(HWND window, LPARAM show_command) {
  main_window = window;
  main_system_menu = GetSystemMenu(window, FALSE);
  system_menu_build();

  // Every dialog of the program shares this class and so shows the program's icon.
  SetClassLongPtrA(window, GCLP_HICON, reinterpret_cast<LONG_PTR>(main_icon(ICON_NORMAL)));
  SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(main_icon_small(ICON_NORMAL)));
  set_window_textf(GetDlgItem(window, IDC_MAIN_VERSION), "Vesk Version %s", VESK_VERSION);

  set_button_icon(window, IDC_MAIN_TALK, main_icon(ICON_BUTTON_TALK));
  set_button_icon(window, IDC_MAIN_MESSAGES, main_icon(ICON_BUTTON_MESSAGES));
  set_button_icon(window, IDC_MAIN_LOG, main_icon(ICON_BUTTON_LOG));
  set_button_icon(window, IDC_MAIN_SETUP, main_icon(ICON_BUTTON_SETUP));
  set_button_icon(window, IDC_MAIN_ABOUT, main_icon(ICON_BUTTON_ABOUT));
  set_button_icon(window, IDC_MAIN_HELP, main_icon(ICON_HELP_BUTTON));
  make_labels_buttons(window);

  if (listen_port != VESK_DEFAULT_PORT)
    set_window_textf(GetDlgItem(window, IDC_PORT_LABEL), "%u", static_cast<unsigned>(listen_port));
  // The resource's caption knows nothing of the port or of messages already stored.
  char caption[MAIN_CAPTION_SIZE];
  main_caption_now(caption);
  SetWindowTextA(window, caption);

  if (BlinkIcon) main_blink_timer_start();

  accepting_chat = false;
  available_toggle();

  // Posted first, so the rest of start-up comes before any other request.
  PostMessageA(window, MSG_SHOWN, 0, 0);
  if (DynaEnab == 2) PostMessageA(window, WM_COMMAND, IDC_MAIN_IDENTITY, 0);

  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  if (show_command == SHOW_MINIMIZED_NO_ACTIVATE) PostMessageA(window, WM_SYSCOMMAND, SYS_MINIMIZE, 0);

  ipc_window_register(window);
  taskbar_created = RegisterWindowMessageA("TaskbarCreated");
  SetFocus(GetDlgItem(window, IDC_MAIN_TALK));
}

void identity_and_dyndns(HWND window) {
  net_local_address(GetDlgItem(window, IDC_MAIN_IDENTITY));
  dyndns_open(window);
}

void on_command(HWND window, WPARAM wparam, LPARAM lparam) {
  // Buttons and labels report clicks with code 0; posted requests carry 0 too.
  if (HIWORD(wparam) != 0) return;
  switch (LOWORD(wparam)) {
    case IDC_MAIN_TALK:
    case IDC_MAIN_TALK_LABEL:
      main_talk(window, nullptr);
      break;
    case CMD_OPEN_CONNECTION:
      main_talk(window, reinterpret_cast<CallRequest*>(lparam));
      break;
    case CMD_POPNOTE:
      if (lparam) popnote_received(reinterpret_cast<CallRecord*>(lparam));
      break;
    case IDC_MAIN_SETUP:
    case IDC_MAIN_SETUP_LABEL:
      setup_open(nullptr);
      break;
    case IDC_MAIN_MESSAGES:
    case IDC_MAIN_MESSAGES_LABEL:
      messages_window_show(1);
      break;
    case IDC_MAIN_LOG:
    case IDC_MAIN_LOG_LABEL:
      log_window_show();
      break;
    case IDC_MAIN_AVAILABLE:
      available_toggle();
      break;
    case IDC_MAIN_IDENTITY:
      identity_and_dyndns(window);
      break;
    case IDM_MAIN_TRAY:
      tray_toggle(window);
      break;
    case IDC_MAIN_HELP:
      PostMessageA(window, WM_SYSCOMMAND, SYS_CONTEXTHELP, 0);
      break;
    case IDC_MAIN_ABOUT:
    case IDC_MAIN_ABOUT_LABEL:
      about_open(nullptr);
      break;
    case SYS_CLOSE:
      PostMessageA(window, WM_SYSCOMMAND, SYS_CLOSE, SYS_POSTED_POSITION);
      break;
    case SYS_RESTORE:
      tray_leave(window);
      break;
    default:
      // Enter and Escape (IDOK, IDCANCEL) must not end the program.
      break;
  }
}

// Returns true when the command was taken care of here.
bool on_system_command(HWND window, WPARAM wparam, LPARAM lparam) {
  if ((wparam & 0xFFF0) == SYS_CONTEXTHELP) {
    context_help_mode(window);
    return true;
  }
  switch (system_command_action(static_cast<unsigned>(wparam), static_cast<long>(lparam), ServerPersist)) {
    case SysAction::MinimizeInstead:
      PostMessageA(window, WM_SYSCOMMAND, SYS_MINIMIZE, SYS_POSTED_POSITION);
      return true;
    case SysAction::Forward:
      PostMessageA(window, WM_COMMAND, LOWORD(wparam), 0);
      return true;
    case SysAction::TrayToggle:
      tray_toggle(window);
      return true;
    case SysAction::PostClose:
      PostMessageA(window, WM_CLOSE, 0, 0);
      return true;
    case SysAction::TrayLeave:
      tray_leave(window);
      return true;
    case SysAction::Default:
      break;
  }
  return false;
}

void on_size(HWND window, WPARAM kind) {
  if (kind == SIZE_MAXIMIZED) {
    ShowWindow(window, SW_RESTORE);  // the main window has no maximized state
    return;
  }
  if (kind != SIZE_MINIMIZED || tray_entering() || in_tray) return;
  switch (minimize_action(minimize_mode)) {
    case MinimizeAction::ShowMinimized:
      ShowWindow(window, SW_SHOWMINIMIZED);
      break;
    case MinimizeAction::Hide:
      ShowWindow(window, SW_HIDE);
      break;
    case MinimizeAction::EnterTray:
      tray_enter(window);
      break;
    case MinimizeAction::LeaveAlone:
      break;
  }
}

INT_PTR CALLBACK main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Help requests open the help popup; cursor events drive the hover tips.
  if (dialog_help_message(window, message, wparam, lparam)) {
    SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  switch (message) {
    case WM_INITDIALOG:
      main_init(window, lparam);
      return FALSE;  // the focus is set
    case WM_COMMAND:
      on_command(window, wparam, lparam);
      return TRUE;
    case WM_SYSCOMMAND:
      if (!on_system_command(window, wparam, lparam)) return FALSE;
      SetWindowLongPtrA(window, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_SIZE:
      on_size(window, wparam);
      return FALSE;
    case WM_CLOSE:
      shutdown_confirm(window);
      return TRUE;
    case MSG_REFRESH:
      ui_refresh_taken();  // before the refresh: a change during it asks again
      if (!BlinkIcon) main_refresh();
      return TRUE;
    case MSG_SHOWN:
      if (void (*run)() = after_show) {
        after_show = nullptr;  // once, also when a report inside serves messages
        run();
      }
      return TRUE;
    case MSG_TRAY:
      tray_event(window, lparam);
      return TRUE;
    case WM_DROPFILES:
      DragFinish(reinterpret_cast<HDROP>(wparam));
      MessageBeep(MB_OK);
      return TRUE;
    case WM_DESTROY:
      KillTimer(window, IDT_MAIN_REFRESH);
      tray_remove(window);
      return FALSE;
    default:
      if (taskbar_created && message == taskbar_created) tray_readd(window);
      return FALSE;
  }
}

}  // namespace

void main_talk(HWND window, CallRequest* request) {
  // talk_start owns the request from here, also when it fails.
  if (talk_start(request) != 0) alert_box(TEMPLATE_REPORT, window, 0, nullptr, "Can not start thread!");
}

void main_blink_timer_start() {
  if (main_window) SetTimer(static_cast<HWND>(main_window), IDT_MAIN_REFRESH, 1000, refresh_tick);
}

// The window is a dialog with no owner, so it runs its own message loop rather
// than the system's modal one: that loop shows a dialog once its queue first
// runs dry, which would bring a window that starts in the tray back into view.
// The loop ends with the quit request of a confirmed shutdown.
int main_window_run(int show_command, void (*once_shown)()) {
  after_show = once_shown;
  HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, main_proc,
                                   static_cast<LPARAM>(show_command));
  if (!window) return -1;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (IsWindow(window) && IsDialogMessageA(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (IsWindow(window)) DestroyWindow(window);
  return 0;
}
