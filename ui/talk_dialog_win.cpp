// The open-connection dialog (305): pick or type a target, write a text,
// press an action; the call itself is placed by calls/place_call.cpp on this
// dialog's thread.
#include "ui/talk_dialog_win.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calls/net.h"
#include "calls/place_call.h"
#include "calls/place_port.h"
#include "core/ini.h"
#include "core/resources_win.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "filexfer/send_port.h"
#include "ui/address_book.h"
#include "ui/context_help_win.h"
#include "ui/talk_ids.h"
#include "ui/talk_logic.h"
#include "ui/talk_mailbox_win.h"

using namespace talk_dialog;

namespace {

const char* const EDIT_HOOK = "VeskTalkEdit";

enum TargetList { LIST_RECENT, LIST_ADDRESSES, LIST_MAILBOX };

void fill_recent(HWND combo) {
  char recent[RECENT_CALLS][RECENT_CALL_SIZE];
  // Works on a copy of the list, so the combo box messages below do not depend on the shared one.
  recent_calls_snapshot(recent);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < RECENT_CALLS; ++i) {
    if (recent[i][0]) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(recent[i]));
  }
  // The first entry becomes the target. With no recent calls this empties the field.
  SetWindowTextA(combo, recent[0]);
}

// The address book as the editor reads it; false when the file cannot be read.
bool fill_addresses(HWND combo) {
  char kept[CALL_TEXT_SIZE];
  GetWindowTextA(combo, kept, sizeof kept);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  SetWindowTextA(combo, "");
  std::vector<std::string> entries;
  if (!address_book_read(settings_text(AddrFil).c_str(), &entries)) return false;
  for (const std::string& e : entries) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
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
  // Control messages can arrive while no record is attached, before open_dialog stores it or after
  // WM_DESTROY clears it.
  CallRecord* record = dialog_record(dialog);
  if (!record) return;
  if (text_empty(dialog, TALK_TEXT)) {
    record->opts &= ~static_cast<uint32_t>(CF_PRESET);
  } else {
    record->opts |= CF_PRESET;
  }
  // The flag has to be set before this call, because open_connection_rules wants both CF_PRESET
  // and a text that is not empty.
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
    EndDialog(dialog, PLACE_END_CANCEL);
  }
}

// The text field: Ctrl+A selects all, F12 shows the call's dump, files
// dropped on it are sent to the target.
LRESULT CALLBACK edit_hook(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  // The original procedure is kept as a window property. It is fetched before the switch because
  // WM_NCDESTROY removes the property, while the call at the end still needs the pointer.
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
      // Ctrl+A arrives here as character 1, after WM_KEYDOWN has already made the selection.
      if (wparam == 1) return 0;  // Ctrl+A: no beep
      break;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wparam);
      drop_files(dialog, drop);
      // The drop handle belongs to this handler. It is released only after drop_files has
      // returned, as send_files_drop works from it.
      DragFinish(drop);
      return 0;
    }
    case WM_NCDESTROY:
      // The field gets its own procedure back before the property goes, so no later message can
      // reach edit_hook without an original to pass it to.
      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      RemovePropA(edit, EDIT_HOOK);
      break;
  }
  return CallWindowProcA(original, edit, message, wparam, lparam);
}

void place_stored(HWND dialog, bool hidden) {
  WINDOWPLACEMENT placement{};
  // Nothing stored: the dialog stays where its template put it.
  if (!settings_get_struct("CallWinPos", &placement, WINDOW_PLACEMENT_SIZE)) return;
  // The full screen serves as the work area if the query below fails.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  RECT now;
  GetWindowRect(dialog, &now);
  const int width = now.right - now.left;
  const int height = now.bottom - now.top;
  int x = placement.rcNormalPosition.left;
  int y = placement.rcNormalPosition.top;
  // Only the stored corner is used; the size stays the dialog's own. On a work area from 0 to
  // 1920, a dialog 500 wide stored at 1600 moves to 1420.
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  // Left and top are checked last, so a dialog larger than the work area still shows its upper
  // left corner.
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
  window_set_state(dialog, record);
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
  // The size counts the terminator and matches the buffer of CALL_MESG_SIZE + 1 bytes in
  // talk_thread.
  GetDlgItemTextA(dialog, TALK_TEXT, record->mesg, CALL_MESG_SIZE + 1);
  place_call(dialog, button, record);
  // Cleared only after place_call, which still sees the flag. A later press in the same dialog
  // then counts as the user's own.
  record->opts &= ~static_cast<uint32_t>(CF_AUTOMATIC);
}

void end_cancelled(HWND dialog) {
  CallRecord* record = dialog_record(dialog);
  KillTimer(dialog, RINGBACK_TIMER);
  if (record) net_close(&record->sock);
  EndDialog(dialog, PLACE_END_CANCEL);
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
      talk_edit_externally(dialog);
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
      window_set_state(dialog, nullptr);
      return FALSE;
    case WM_HELP:
    case WM_SETCURSOR:
      return dialog_help_message(dialog, message, wparam, lparam) ? TRUE : FALSE;
  }
  return FALSE;
}

}  // namespace

INT_PTR talk_dialog_run(CallRecord* record) {
  return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TALK), nullptr, talk_proc,
                         reinterpret_cast<LPARAM>(record));
}
