// The About box (dialog 300): modeless on the main thread, at most one. The
// main thread's message loop is the main window's, which knows nothing of
// this box, so a message hook gives the box its dialog keys (Tab, Esc) while
// it is open. Opened from another thread (a chat window's), the request goes
// to the main window, which opens the box on its own thread.
#include <winsock2.h>

#include <windows.h>

#include <cstdio>

#include "calls/net.h"
#include "calls/ring_rule.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "platform/thread.h"
#include "ui/about_ids.h"
#include "ui/about_text.h"
#include "ui/main_ids.h"
#include "web/http.h"

namespace {

HWND about_box = nullptr;
HHOOK about_keys = nullptr;
// The local host look-up beside the box is shallow.
constexpr size_t LOOK_UP_STACK = 256 * 1024;

// The maker has no address of its own yet: both links go to the read-me's
// contact section, which says how to reach the makers.
const char* const CONTACT_SECTION = "contact";

LRESULT CALLBACK about_key_hook(int code, WPARAM wparam, LPARAM lparam) {
  MSG* msg = reinterpret_cast<MSG*>(lparam);
  if (code >= 0 && wparam == PM_REMOVE && about_box && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
      (msg->hwnd == about_box || IsChild(about_box, msg->hwnd)) && IsDialogMessageA(about_box, msg)) {
    msg->message = WM_NULL;
    return 0;
  }
  return CallNextHookEx(about_keys, code, wparam, lparam);
}

// The socket library's own report, as start-up got it: asking again gives the
// same answer (and the library counts the start and the stop).
void fill_socket_values(HWND dialog) {
  WSADATA data{};
  char text[512];
  if (WSAStartup(MAKEWORD(1, 1), &data) == 0) {
    about_socket_values(text, sizeof text, data.wVersion, data.wHighVersion, data.szDescription, data.szSystemStatus);
    WSACleanup();
  } else {
    about_socket_values(text, sizeof text, 0, 0, "", "");
  }
  SetDlgItemTextA(dialog, IDC_ABOUT_SOCK_VALUES, text);
}

void refresh(HWND dialog) {
  fill_socket_values(dialog);
  AboutState state{listen_port, active_calls.load(), messages_received.load(), http_state.load(), HttpHits, HttpCache};
  char text[256];
  about_vesk_values(text, sizeof text, state);
  SetDlgItemTextA(dialog, IDC_ABOUT_VESK_VALUES, text);
  set_item_textf(dialog, IDC_ABOUT_IP_VALUES, "%s\n-\n-", login_name);
}

// The look-up may wait on the name service: it runs beside the box, which
// stays alive, and writes into the value label when done.
void look_up_local_host(HWND dialog) {
  HWND values = GetDlgItem(dialog, IDC_ABOUT_IP_VALUES);
  auto look_up = [](void* label) { net_local_address(static_cast<HWND>(label)); };
  if (!sys_thread_start(look_up, values, LOOK_UP_STACK)) look_up(values);
}

// The read-me beside the program (its current folder), by its full address:
// a bare "file://README.html" names no folder, and not every shell guesses it.
void open_read_me(HWND dialog, const char* section) {
  char full[MAX_PATH];
  char url[3 * MAX_PATH + 32];
  const DWORD length = GetFullPathNameA("README.html", sizeof full, full, nullptr);
  if (length > 0 && length < sizeof full && about_file_url(full, section, url, sizeof url)) {
    shell_open(dialog, url);
  } else {
    shell_open(dialog, "file://README.html");
  }
}

BOOL open_box(HWND dialog) {
  about_box = dialog;
  char port[16];
  ring_port_label(listen_port, port, sizeof port);
  SetDlgItemTextA(dialog, IDC_ABOUT_PORT, port);
  refresh(dialog);
  about_keys = SetWindowsHookExA(WH_GETMESSAGE, about_key_hook, nullptr, GetCurrentThreadId());
  return TRUE;
}

void close_box(HWND dialog) {
  if (about_keys) UnhookWindowsHookEx(about_keys);
  about_keys = nullptr;
  about_box = nullptr;
  DestroyWindow(dialog);
}

bool command(HWND dialog, int id) {
  switch (id) {
    case IDC_ABOUT_IP_BUTTON:
      look_up_local_host(dialog);
      return true;
    case IDC_ABOUT_CONTACT:
    case IDC_ABOUT_HOME:
      open_read_me(dialog, CONTACT_SECTION);
      return true;
    case IDC_ABOUT_README:
      open_read_me(dialog, nullptr);
      return true;
    case IDC_ABOUT_REFRESH:
      refresh(dialog);
      return true;
    case IDCANCEL:
      close_box(dialog);
      return true;
  }
  return false;
}

INT_PTR CALLBACK about_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return open_box(dialog);
    case WM_COMMAND:
      return command(dialog, LOWORD(wparam)) ? TRUE : FALSE;
    case WM_CLOSE:
      close_box(dialog);
      return TRUE;
    case WM_HELP:
    case WM_SETCURSOR:
      return dialog_help_message(dialog, message, wparam, lparam) ? TRUE : FALSE;
  }
  return FALSE;
}

bool on_main_thread() {
  HWND main = static_cast<HWND>(main_window);
  return !main || GetWindowThreadProcessId(main, nullptr) == GetCurrentThreadId();
}

}  // namespace

void about_open(UiWindow) {
  if (!on_main_thread()) {
    PostMessageA(static_cast<HWND>(main_window), WM_COMMAND, MAKEWPARAM(IDC_MAIN_ABOUT, BN_CLICKED), 0);
    return;
  }
  if (about_box && IsWindow(about_box)) {
    if (IsIconic(about_box)) ShowWindow(about_box, SW_RESTORE);
    ShowWindow(about_box, SW_SHOW);
    SetForegroundWindow(about_box);
    return;
  }
  HWND box = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUT), nullptr, about_proc, 0);
  if (box) ShowWindow(box, SW_SHOW);
}
