// The incoming-call dialog (302): rings, shows who calls, and ends with the
// user's answer, the caller's hang-up or no answer in time.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "calls/answer_port.h"
#include "calls/ring_rule.h"
#include "core/settings.h"
#include "core/ui_win.h"

namespace {

constexpr UINT_PTR RING_TIMER = 2;
constexpr UINT_PTR FLASH_TIMER = 4;
constexpr UINT RING_PERIOD_MS = 1000;
constexpr int REPLY_LIMIT = 1023;  // characters kept of an edited reply
constexpr UINT OPENING = static_cast<UINT>(-1);

// Several dialogs made at the same moment on different threads have been
// seen to corrupt the heap under Wine; they are made one at a time (the lock
// is held from before the dialog is made until it is set up).
std::mutex creating;
thread_local bool holding_creation = false;

void creation_done() {
  if (!holding_creation) return;
  holding_creation = false;
  creating.unlock();
}

char* reply_setting(int index) {
  switch (index) {
    case 0:
      return Reply1;
    case 1:
      return Reply2;
    default:
      return Reply3;
  }
}

// While set, the dialog opened minimised stays so: the dialog manager may
// restore a modal dialog when it first shows it. The first timer tick ends it.
// A property, so that the state slot keeps the record alone.
const char* const KEEP_MINIMISED = "VeskKeepMinimised";
void keep_minimised(HWND dialog, bool on) {
  if (on) {
    SetPropA(dialog, KEEP_MINIMISED, reinterpret_cast<HANDLE>(1));
  } else {
    RemovePropA(dialog, KEEP_MINIMISED);
  }
}
bool keeping_minimised(HWND dialog) { return GetPropA(dialog, KEEP_MINIMISED) != nullptr; }

CallRecord* dialog_record(HWND dialog) { return window_state<CallRecord>(dialog); }

// The ring timer: called once directly when the dialog opens (message and
// tick -1), then every second until the dialog ends.
void CALLBACK ring_tick(HWND dialog, UINT message, UINT_PTR, DWORD tick) {
  if (message != OPENING) keep_minimised(dialog, false);
  switch (ring_step(dialog_record(dialog), static_cast<int32_t>(time(nullptr)), tick)) {
    case RING_STOP:
      ui_play_sound(nullptr);
      KillTimer(dialog, RING_TIMER);
      return;
    case RING_NO_ANSWER:
      ui_play_sound(nullptr);
      KillTimer(dialog, RING_TIMER);
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(ANSWER_TIMEOUT, BN_CLICKED), 0);
      return;
    case RING_HUNG_UP:
      ui_play_sound(nullptr);
      KillTimer(dialog, RING_TIMER);
      PostMessageA(dialog, WM_CLOSE, 0, 0);
      return;
    case RING_NOW:
      if (ServerFlash) flash_window(dialog, FLASH_TIMER, dialog_record(dialog));
      if (ServerRing) ui_play_sound("ringin.wav");
      break;
    case RING_WAIT:
      break;
  }
  if (message == OPENING && tick == OPENING) SetTimer(dialog, RING_TIMER, RING_PERIOD_MS, ring_tick);
}

void end_with(HWND dialog, int result) {
  KillTimer(dialog, RING_TIMER);
  EndDialog(dialog, result);
}

// Keeps the edited text of a short reply for this and later calls (it is
// saved with the other settings at shutdown).
void keep_reply(HWND dialog, int index) {
  char text[REPLY_LIMIT + 1];
  text[0] = '\0';
  GetDlgItemTextA(dialog, IDC_INCOMING_REPLY1 + index, text, sizeof text);
  SettingsLock lock;
  snprintf(reply_setting(index), sizeof Reply1, "%s", text);
}

// Returns whether the dialog manager should focus the default button: not
// when the dialog opens minimised, which must not take the focus.
BOOL open_dialog(HWND dialog, CallRecord* record) {
  window_set_state(dialog, record);
  for (int i = 0; i < 3; ++i)
    set_limited_text(dialog, IDC_INCOMING_REPLY1 + i, REPLY_LIMIT, settings_text(reply_setting(i)).c_str());
  trim_system_menu(dialog, TRIM_ADD_MINIMIZE);

  const char* call = record ? record->call : "";
  char caption[CALL_TEXT_SIZE];
  ring_caption(call, caption, sizeof caption);
  SetWindowTextA(dialog, caption);
  char label[CALL_TEXT_SIZE + 2];
  ring_caller_label(call, label, sizeof label);
  SetDlgItemTextA(dialog, IDC_CALLER, label);

  if (ServerPopup) {
    SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    keep_minimised(dialog, true);
    ShowWindow(dialog, SW_SHOWMINNOACTIVE);
    SetWindowPos(dialog, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  const BOOL take = record && ring_offers_take(record->opts) ? TRUE : FALSE;
  EnableWindow(GetDlgItem(dialog, ANSWER_TAKE_MESSAGE), take);
  EnableWindow(GetDlgItem(dialog, ANSWER_TAKE_NOTE), take);

  char port[8];
  ring_port_label(listen_port, port, sizeof port);
  SetDlgItemTextA(dialog, IDC_PORT_LABEL, port);

  ring_tick(dialog, OPENING, RING_TIMER, OPENING);
  creation_done();
  return ServerPopup ? TRUE : FALSE;
}

bool command(HWND dialog, int id) {
  switch (id) {
    case ANSWER_CHAT:
    case ANSWER_TIMEOUT:
    case ANSWER_TAKE_MESSAGE:
    case ANSWER_TAKE_NOTE:
      end_with(dialog, id);
      return true;
    case ANSWER_REPLY1:
    case ANSWER_REPLY2:
    case ANSWER_REPLY3:
      keep_reply(dialog, id - ANSWER_REPLY1);
      end_with(dialog, id);
      return true;
    case ANSWER_DENY:
    case IDCANCEL:  // Escape, as the close box
      end_with(dialog, ANSWER_DENY);
      return true;
  }
  return false;
}

INT_PTR CALLBACK incoming_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return open_dialog(dialog, reinterpret_cast<CallRecord*>(lparam));
    case WM_COMMAND:
      return command(dialog, LOWORD(wparam)) ? TRUE : FALSE;
    case WM_QUERYOPEN:
      if (!keeping_minimised(dialog)) return FALSE;
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, FALSE);
      return TRUE;
    case WM_CLOSE:
      end_with(dialog, ANSWER_DENY);
      return TRUE;
    case WM_DESTROY:
      KillTimer(dialog, RING_TIMER);
      KillTimer(dialog, FLASH_TIMER);
      window_set_state(dialog, nullptr);
      return FALSE;
    case WM_HELP:
    case WM_SETCURSOR:
      return dialog_help_message(dialog, message, wparam, lparam) ? TRUE : FALSE;
  }
  return FALSE;
}

}  // namespace

int incoming_call_dialog(CallRecord* record) {
  creating.lock();
  holding_creation = true;
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_INCOMING), nullptr, incoming_proc,
                                   reinterpret_cast<LPARAM>(record));
  creation_done();  // a dialog that could not be made never got as far
  // Without the dialog nobody can answer: the caller gets the usual short
  // reply, as when nobody answers in time.
  if (result <= 0) return ANSWER_TIMEOUT;
  return static_cast<int>(result);
}
