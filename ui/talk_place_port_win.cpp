// The open-connection dialog as placing a call sees it (calls/place_port.h).
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <initializer_list>

#include "calls/place_port.h"
#include "calls/ringback.h"
#include "core/settings.h"
#include "ui/talk_dialog_win.h"
#include "ui/talk_ids.h"
#include "ui/talk_logic.h"

using namespace talk_dialog;

namespace {

constexpr UINT RINGBACK_PERIOD_MS = 1000;

const int ACTION_BUTTONS[] = {BTN_CHAT, BTN_MESSAGE, BTN_POPNOTE, BTN_EMAIL, BTN_DYNAPOST};

void CALLBACK ringback_timer(HWND dialog, UINT message, UINT_PTR, DWORD tick) {
  ringback_tick(dialog, dialog_record(dialog), message, tick, time(nullptr));
}

}  // namespace

void place_target_text(UiWindow dialog, char* out, int capacity) {
  if (capacity <= 0) return;
  out[0] = '\0';
  GetDlgItemTextA(static_cast<HWND>(dialog), TALK_TO, out, capacity);
}

void place_status(UiWindow dialog, const char* text) {
  SetDlgItemTextA(static_cast<HWND>(dialog), TALK_STATUS, text ? text : "");
}

void place_busy(UiWindow window) {
  HWND dialog = static_cast<HWND>(window);
  for (int id : {TALK_TO, TALK_TEXT, IDC_RECENT, IDC_ADDRESSES, IDC_MAILBOX}) enable(dialog, id, false);
  for (int id : ACTION_BUTTONS) {
    enable(dialog, id, false);
    show(dialog, id, false);
  }
  show(dialog, BTN_CANCEL, true);
  enable(dialog, BTN_CANCEL, true);
  SendMessageA(dialog, DM_SETDEFID, BTN_CANCEL, 0);
}

void place_minimize(UiWindow dialog) { ShowWindow(static_cast<HWND>(dialog), SW_MINIMIZE); }

void place_restore(UiWindow window) {
  HWND dialog = static_cast<HWND>(window);
  if (IsIconic(dialog) || !IsWindowVisible(dialog)) ShowWindow(dialog, SW_RESTORE);
}

void place_end(UiWindow dialog, int result) { EndDialog(static_cast<HWND>(dialog), result); }

void place_timer_start(UiWindow dialog) {
  SetTimer(static_cast<HWND>(dialog), RINGBACK_TIMER, RINGBACK_PERIOD_MS, ringback_timer);
}

void place_timer_stop(UiWindow dialog) { KillTimer(static_cast<HWND>(dialog), RINGBACK_TIMER); }

void place_flash(UiWindow window) {
  HWND dialog = static_cast<HWND>(window);
  flash_window(dialog, FLASH_TIMER, dialog_record(dialog));
}

void open_connection_enable(UiWindow window) {
  HWND dialog = static_cast<HWND>(window);
  CallRecord* record = dialog_record(dialog);
  char to[CALL_TEXT_SIZE];
  to[0] = '\0';
  GetDlgItemTextA(dialog, TALK_TO, to, sizeof to);
  if (record) snprintf(record->call, sizeof record->call, "%s", to);
  std::string smtp, sender, pop3, user;
  {
    SettingsLock lock;
    smtp = SmtpServer;
    sender = EmailAddr;
    pop3 = Pop3Server;
    user = Pop3UsrNam;
  }
  TalkRuleInput in{to,
                   record ? record->opts : 0,
                   !text_empty(dialog, TALK_TEXT),
                   smtp.c_str(),
                   sender.c_str(),
                   pop3.c_str(),
                   user.c_str()};
  const TalkEnabled e = open_connection_rules(in);
  enable(dialog, BTN_CHAT, e.chat);
  enable(dialog, BTN_MESSAGE, e.message);
  enable(dialog, BTN_POPNOTE, e.popnote);
  enable(dialog, BTN_EMAIL, e.email);
  enable(dialog, BTN_DYNAPOST, e.dynapost);
  enable(dialog, IDC_MAILBOX, e.mailbox);
  for (int id : {TALK_TO, TALK_TEXT, IDC_RECENT, IDC_ADDRESSES}) enable(dialog, id, true);
  for (int id : ACTION_BUTTONS) show(dialog, id, true);
  enable(dialog, BTN_CANCEL, false);
  show(dialog, BTN_CANCEL, false);
  SendMessageA(dialog, DM_SETDEFID, BTN_CHAT, 0);
}
