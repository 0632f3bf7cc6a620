// The MailBox list of the open-connection dialog.
#include "ui/talk_mailbox_win.h"

#include <cstring>

#include "calls/place_port.h"
#include "chat/chat_port.h"
#include "core/call_record.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "mail/mailbox_port.h"
#include "mail/pop3.h"
#include "ui/talk_ids.h"

namespace {

constexpr int PASSWORD_SIZE = 33;
// This window property marks a dialog whose list came from a scan. It sits on the window itself,
// so each dialog has its own mark.
const char* const SCANNED = "VeskMailBoxScanned";

CallRecord* record_of(HWND dialog) { return window_state<CallRecord>(dialog); }

bool holds_scan(HWND dialog) { return GetPropA(dialog, SCANNED) != nullptr; }

// The password of the setting, else the one the user types; false on Cancel.
bool take_password(HWND dialog, char* password) {
  {
    SettingsLock lock;  // copied straight into the caller's buffer, which is wiped after use
    if (Pop3Passwd[0]) {
      snprintf(password, PASSWORD_SIZE, "%s", Pop3Passwd);
      return true;
    }
  }
  password[0] = '\0';
  return password_dialog(dialog, "\nPlease enter a password for the POP3 Mail Server", password, PASSWORD_SIZE) != 0;
}

}  // namespace

void mailbox_list_add(UiWindow dialog, const char* entry) {
  SendDlgItemMessageA(static_cast<HWND>(dialog), TALK_TO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
}

void talk_mailbox_forget(HWND dialog) { RemovePropA(dialog, SCANNED); }

bool talk_mailbox_fill(HWND dialog) {
  CallRecord* record = record_of(dialog);
  if (!record) return false;
  place_status(dialog, "");
  HWND combo = GetDlgItem(dialog, TALK_TO);
  // The mark alone is not enough: a scan that found nothing leaves the list empty, and then a new
  // scan starts without asking.
  if (holds_scan(dialog) && SendMessageA(combo, CB_GETCOUNT, 0, 0) > 0) {
    if (askf(dialog, ICON_ABOUT, "Reload Address Book", "Do you want to scan\nyour POP3 mailBox now?") != ID_YES) {
      return true;
    }
  }
  char password[PASSWORD_SIZE];
  // Asked before the list is cleared, so Cancel leaves the old entries in place.
  if (!take_password(dialog, password)) return false;
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  SetWindowTextA(combo, "");
  place_busy(dialog);
  SetPropA(dialog, SCANNED, reinterpret_cast<HANDLE>(1));
  // A result of 3 or -2 lets the drop-down open, while 0 and -1 keep it shut.
  const int found = pop3_scan(dialog, record, password);
  // Wiped before any return below; a plain memset here could be optimised away.
  SecureZeroMemory(password, sizeof password);
  // The dialog may have been destroyed during the scan, and then its controls must not be touched.
  if (!IsWindow(dialog)) return false;
  open_connection_enable(dialog);
  // Nothing found, or no scan at all: no list to open.
  return found > 0 || found < -1;
}
