// The personal-call dialog (401): the target names a user, somebody else
// answered; the user decides whether to connect, give up or mail instead.
#include <windows.h>

#include "calls/place_call.h"
#include "calls/place_port.h"
#include "core/settings.h"
#include "core/ui_win.h"

namespace {

void open_dialog(HWND dialog, const CallRecord* record) {
  if (!record) return;
  char user[65];
  if (place_called_user(record->call, user, sizeof user)) {
    char view[CALL_TEXT_SIZE];
    place_verify_target(record->call, view, sizeof view);
    SetDlgItemTextA(dialog, IDC_TARGET, view);
    SetDlgItemTextA(dialog, IDC_CALLED, user);
    SetDlgItemTextA(dialog, IDC_ANSWERED, record->answ);
  }
  std::string server, sender;
  {
    SettingsLock lock;
    server = SmtpServer;
    sender = EmailAddr;
  }
  EnableWindow(GetDlgItem(dialog, VERIFY_MAIL),
               place_verify_mail_enabled(record->opts, server.c_str(), sender.c_str(), record->call) ? TRUE : FALSE);
}

INT_PTR CALLBACK verify_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      open_dialog(dialog, reinterpret_cast<const CallRecord*>(lparam));
      return TRUE;
    case WM_COMMAND:
      // Every button ends the dialog with its id; Escape and the close box with 2.
      EndDialog(dialog, LOWORD(wparam));
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case WM_HELP:
    case WM_SETCURSOR:
      return dialog_help_message(dialog, message, wparam, lparam) ? TRUE : FALSE;
  }
  return FALSE;
}

}  // namespace

int place_verify(UiWindow dialog, CallRecord* record) {
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_VERIFY), static_cast<HWND>(dialog),
                                   verify_proc, reinterpret_cast<LPARAM>(record));
  return static_cast<int>(result);
}
