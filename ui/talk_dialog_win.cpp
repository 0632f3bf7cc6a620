// The open-connection dialog (305) and its Talk thread: pick or type a
// target, write a text, press an action; the call itself is placed by
// calls/place_call.cpp on this dialog's thread.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "calls/answer_port.h"
#include "calls/net.h"
#include "calls/place_call.h"
#include "calls/place_port.h"
#include "calls/ringback.h"
#include "core/editor.h"
#include "core/ini.h"
#include "core/resources_win.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "filexfer/send_port.h"
#include "ui/context_help_win.h"
#include "ui/talk_logic.h"
#include "ui/talk_mailbox_win.h"

namespace {

constexpr UINT_PTR RINGBACK_TIMER = 3;
constexpr UINT_PTR FLASH_TIMER = 4;
constexpr UINT RINGBACK_PERIOD_MS = 1000;
constexpr int ADDRESS_LINE = 1023;
const char* const EDIT_HOOK = "VeskTalkEdit";

enum TargetList { LIST_RECENT, LIST_ADDRESSES, LIST_MAILBOX };

const int ACTION_BUTTONS[] = {BTN_CHAT, BTN_MESSAGE, BTN_POPNOTE, BTN_EMAIL, BTN_DYNAPOST};

CallRecord* dialog_record(HWND dialog) {
  return reinterpret_cast<CallRecord*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void enable(HWND dialog, int id, bool on) { EnableWindow(item(dialog, id), on ? TRUE : FALSE); }

void show(HWND dialog, int id, bool on) { ShowWindow(item(dialog, id), on ? SW_SHOW : SW_HIDE); }

bool text_empty(HWND dialog, int id) { return GetWindowTextLengthA(item(dialog, id)) == 0; }

void CALLBACK ringback_timer(HWND dialog, UINT message, UINT_PTR, DWORD tick) {
  ringback_tick(dialog, dialog_record(dialog), message, tick, time(nullptr));
}

void fill_recent(HWND combo) {
  char recent[RECENT_CALLS][RECENT_CALL_SIZE];
  recent_calls_snapshot(recent);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < RECENT_CALLS; ++i) {
    if (recent[i][0]) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(recent[i]));
  }
  SetWindowTextA(combo, recent[0]);
}

// The address book, one target a line; false when the file cannot be read.
bool fill_addresses(HWND combo) {
  char kept[CALL_TEXT_SIZE];
  GetWindowTextA(combo, kept, sizeof kept);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  SetWindowTextA(combo, "");
  FILE* file = fopen(settings_text(AddrFil).c_str(), "rb");
  if (!file) return false;
  char line[ADDRESS_LINE + 2];
  while (fgets(line, sizeof line, file)) {
    const size_t length = strlen(line);
    const bool whole = length > 0 && line[length - 1] == '\n';
    line[strcspn(line, "\r\n")] = '\0';
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    // Skip the rest of an overlong line.
    if (!whole && !feof(file)) {
      int c;
      while ((c = fgetc(file)) != EOF && c != '\n') {
      }
    }
  }
  fclose(file);
  if (kept[0]) {
    SetWindowTextA(combo, kept);
  } else {
    char recent[RECENT_CALLS][RECENT_CALL_SIZE];
    recent_calls_snapshot(recent);
    SetWindowTextA(combo, recent[0]);
  }
  return true;
}

void target_list_fill(HWND dialog, TargetList choice, bool drop_down) {
  HWND combo = item(dialog, TALK_TO);
  switch (choice) {
    case LIST_RECENT:
      talk_mailbox_forget(dialog);
      fill_recent(combo);
      break;
    case LIST_ADDRESSES:
      if (settings_text(AddrFil).empty()) return;
      talk_mailbox_forget(dialog);
      if (!fill_addresses(combo)) return;
      break;
    case LIST_MAILBOX:
      if (!talk_mailbox_fill(dialog)) return;
      break;
  }
  if (drop_down) SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
}

TargetList checked_list(HWND dialog) {
  if (IsDlgButtonChecked(dialog, IDC_ADDRESSES) == BST_CHECKED) return LIST_ADDRESSES;
  if (IsDlgButtonChecked(dialog, IDC_MAILBOX) == BST_CHECKED) return LIST_MAILBOX;
  return LIST_RECENT;
}

// The preset-text bit follows the text field.
void text_changed(HWND dialog) {
  CallRecord* record = dialog_record(dialog);
  if (!record) return;
  if (text_empty(dialog, TALK_TEXT)) {
    record->opts &= ~static_cast<uint32_t>(CF_PRESET);
  } else {
    record->opts |= CF_PRESET;
  }
  open_connection_enable(dialog);
}

void drop_files(HWND dialog, HDROP drop) {
  CallRecord* record = dialog_record(dialog);
  char to[CALL_TEXT_SIZE];
  GetDlgItemTextA(dialog, TALK_TO, to, sizeof to);
  if (!record || to[0] == '\0') {
    alert_box(TEMPLATE_REPORT, dialog, 0, nullptr, "Missing Host Name");
    return;
  }
  snprintf(record->call, sizeof record->call, "%s", to);
  record->port = VESK_DEFAULT_PORT;
  call_parse_target(record);
  set_item_textf(dialog, TALK_STATUS, "Building file list for\n%s\nPlease wait...", record->host);
  EnableWindow(dialog, FALSE);
  send_files_drop(dialog, drop, record);
  EnableWindow(dialog, TRUE);
  place_status(dialog, "ready");
  if (text_empty(dialog, TALK_TEXT)) {
    KillTimer(dialog, RINGBACK_TIMER);
    net_close(&record->sock);
    EndDialog(dialog, TALK_END_CANCEL);
  }
}

// The text field: Ctrl+A selects all, F12 shows the call's dump, files
// dropped on it are sent to the target.
LRESULT CALLBACK edit_hook(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC original = reinterpret_cast<WNDPROC>(GetPropA(edit, EDIT_HOOK));
  HWND dialog = GetParent(edit);
  switch (message) {
    case WM_KEYDOWN:
      if (wparam == 'A' && (GetKeyState(VK_CONTROL) & 0x8000)) {
        SendMessageA(edit, EM_SETSEL, 0, -1);
        return 0;
      }
      if (wparam == VK_F12) {
        if (dialog_record(dialog)) call_dump(dialog, dialog_record(dialog));
        return 0;
      }
      break;
    case WM_CHAR:
      if (wparam == 1) return 0;  // Ctrl+A: no beep
      break;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wparam);
      drop_files(dialog, drop);
      DragFinish(drop);
      return 0;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      RemovePropA(edit, EDIT_HOOK);
      break;
  }
  return CallWindowProcA(original, edit, message, wparam, lparam);
}

// Button 5011: the text goes through the user's editor in a temporary file.
void edit_externally(HWND dialog) {
  char path[MAX_PATH];
  const std::string folder = settings_text(FileDir);
  if (!GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "vesk", 0, path)) return;
  static thread_local char text[CALL_MESG_SIZE + 1];
  const int length = GetDlgItemTextA(dialog, TALK_TEXT, text, sizeof text);
  FILE* file = fopen(path, "wb");
  if (!file) {
    DeleteFileA(path);
    return;
  }
  const bool written = fwrite(text, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
  if (fclose(file) != 0 || !written) {
    DeleteFileA(path);
    return;
  }
  edit_external(dialog, path);
  // Read into a buffer of its own: a file that cannot be read back leaves the
  // user's text as it was instead of wiping it.
  static thread_local char edited[CALL_MESG_SIZE + 1];
  size_t got = 0;
  bool read_back = false;
  file = fopen(path, "rb");
  if (file) {
    got = fread(edited, 1, CALL_MESG_SIZE, file);
    read_back = !ferror(file);
    fclose(file);
  }
  edited[got] = '\0';
  DeleteFileA(path);
  if (!read_back || !IsWindow(dialog)) return;
  memcpy(text, edited, got + 1);
  HWND edit = item(dialog, TALK_TEXT);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  SetFocus(edit);
}

void place_stored(HWND dialog, bool hidden) {
  WINDOWPLACEMENT placement{};
  if (!settings_get_struct("CallWinPos", &placement, WINDOW_PLACEMENT_SIZE)) return;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  RECT now;
  GetWindowRect(dialog, &now);
  const int width = now.right - now.left;
  const int height = now.bottom - now.top;
  int x = placement.rcNormalPosition.left;
  int y = placement.rcNormalPosition.top;
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | (hidden ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
}

void store_placement(HWND dialog) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (GetWindowPlacement(dialog, &placement)) settings_put_struct("CallWinPos", &placement, WINDOW_PLACEMENT_SIZE);
}

BOOL open_dialog(HWND dialog, CallRecord* record) {
  SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
  const bool automatic = (record->opts & CF_AUTOMATIC) != 0;
  place_stored(dialog, automatic);

  HWND edit = item(dialog, TALK_TEXT);
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), FALSE);
  set_limited_text(dialog, TALK_TEXT, CALL_MESG_SIZE, record->mesg);
  SetPropA(edit, EDIT_HOOK, reinterpret_cast<HANDLE>(GetWindowLongPtrA(edit, GWLP_WNDPROC)));
  SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_hook));
  DragAcceptFiles(edit, ServerPutFile ? TRUE : FALSE);

  trim_system_menu(dialog, 0);
  SendDlgItemMessageA(dialog, IDC_ADDRESS_EDIT, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(res_icon_button));
  SendDlgItemMessageA(dialog, IDC_HELP_MODE, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(res_icon_help));
  SendDlgItemMessageA(dialog, TALK_TO, CB_SETEXTENDEDUI, TRUE, 0);
  SendDlgItemMessageA(dialog, TALK_TO, CB_LIMITTEXT, CALL_TEXT_SIZE - 1, 0);

  enable(dialog, BTN_MESSAGE, false);
  enable(dialog, BTN_POPNOTE, false);
  enable(dialog, BTN_EMAIL, false);
  CheckDlgButton(dialog, IDC_RECENT, BST_CHECKED);
  CheckDlgButton(dialog, IDC_ADDRESSES, BST_UNCHECKED);
  target_list_fill(dialog, LIST_RECENT, false);
  if (record->call[0]) SetDlgItemTextA(dialog, TALK_TO, record->call);

  if (listen_port != VESK_DEFAULT_PORT)
    set_item_textf(dialog, IDC_PORT_LABEL, "%u", static_cast<unsigned>(listen_port));
  open_connection_enable(dialog);

  const int button = talk_auto_button(record->opts);
  if (button) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  return TRUE;
}

void press_action(HWND dialog, int button) {
  CallRecord* record = dialog_record(dialog);
  if (!record) return;
  GetDlgItemTextA(dialog, TALK_TEXT, record->mesg, CALL_MESG_SIZE + 1);
  place_call(dialog, button, record);
  record->opts &= ~static_cast<uint32_t>(CF_AUTOMATIC);
}

void end_cancelled(HWND dialog) {
  CallRecord* record = dialog_record(dialog);
  KillTimer(dialog, RINGBACK_TIMER);
  if (record) net_close(&record->sock);
  EndDialog(dialog, TALK_END_CANCEL);
}

bool command(HWND dialog, int id, int code) {
  switch (id) {
    case TALK_TO:
      // Let the rules see the combo box's final text.
      PostMessageA(dialog, MSG_ENABLE_DIALOG, 0, 0);
      return true;
    case TALK_TEXT:
      if (code == EN_CHANGE) text_changed(dialog);
      return true;
    case BTN_CHAT:
    case BTN_MESSAGE:
    case BTN_POPNOTE:
    case BTN_EMAIL:
    case BTN_DYNAPOST:
      press_action(dialog, id);
      return true;
    case BTN_CANCEL:
      if (dialog_record(dialog)) place_call(dialog, BTN_CANCEL, dialog_record(dialog));
      return true;
    case IDC_RECENT:
      target_list_fill(dialog, LIST_RECENT, true);
      return true;
    case IDC_ADDRESSES:
      target_list_fill(dialog, LIST_ADDRESSES, true);
      return true;
    case IDC_MAILBOX:
      target_list_fill(dialog, LIST_MAILBOX, true);
      return true;
    case IDC_ADDRESS_EDIT: {
      char to[CALL_TEXT_SIZE];
      GetDlgItemTextA(dialog, TALK_TO, to, sizeof to);
      address_book_edit(dialog, to);
      target_list_fill(dialog, checked_list(dialog), false);
      SetDlgItemTextA(dialog, TALK_TO, to);
      open_connection_enable(dialog);
      return true;
    }
    case IDC_EDITOR:
      edit_externally(dialog);
      return true;
    case IDC_HELP_MODE:
      context_help_mode(dialog);
      return true;
    case IDCANCEL:
    case IDC_CLOSE:
      end_cancelled(dialog);
      return true;
  }
  return false;
}

INT_PTR CALLBACK talk_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return open_dialog(dialog, reinterpret_cast<CallRecord*>(lparam));
    case WM_COMMAND:
      return command(dialog, LOWORD(wparam), HIWORD(wparam)) ? TRUE : FALSE;
    case MSG_ENABLE_DIALOG:
      open_connection_enable(dialog);
      return TRUE;
    case WM_CLOSE:
      DragAcceptFiles(item(dialog, TALK_TEXT), FALSE);
      store_placement(dialog);
      end_cancelled(dialog);
      return TRUE;
    case WM_DESTROY:
      KillTimer(dialog, RINGBACK_TIMER);
      KillTimer(dialog, FLASH_TIMER);
      SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
      return FALSE;
    case WM_HELP:
    case WM_SETCURSOR:
      return dialog_help_message(dialog, message, wparam, lparam) ? TRUE : FALSE;
  }
  return FALSE;
}

void apply_request(CallRecord* record, CallRequest* request) {
  if (!request) return;
  record->opts |= talk_request_flags(request->kind);
  if (request->target) snprintf(record->call, sizeof record->call, "%s", request->target);
  if (request->text) snprintf(record->mesg, CALL_MESG_SIZE + 1, "%s", request->text);
  call_request_free(request);
}

}  // namespace

// ---- the dialog as placing a call sees it (calls/place_port.h)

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

void place_flash(UiWindow dialog) { flash_window(static_cast<HWND>(dialog), FLASH_TIMER); }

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

// ---- the Talk thread

void talk_thread(CallRequest* request) {
  static thread_local char buffer[CALL_MESG_SIZE + 1];
  memset(buffer, 0, sizeof buffer);
  CallRecord record;
  call_record_init(&record);
  record.mesg = buffer;
  record.mlen = CALL_MESG_SIZE;
  apply_request(&record, request);
  if (buffer[0] == '\0') snprintf(buffer, sizeof buffer, "%s", settings_text(Message).c_str());

  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TALK), nullptr, talk_proc,
                                   reinterpret_cast<LPARAM>(&record));
  if (result == TALK_END_CHAT) chat_window_run(&record);
  net_close(&record.sock);
  if (active_calls == 0) process_trim_memory();
}

int talk_start(CallRequest* request) {
  try {
    std::thread(talk_thread, request).detach();
  } catch (const std::system_error&) {
    call_request_free(request);
    return -1;
  }
  return 0;
}
