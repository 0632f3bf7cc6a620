// The receive window (303): runs on the answering thread of a file call,
// rings until the user attends to it, lists the offered files as a tree and
// copies the ticked ones.
#include "filexfer/receive_window_win.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "calls/answer_port.h"
#include "calls/net.h"
#include "calls/sealed_call.h"
#include "core/icon_ids.h"
#include "core/settings.h"
#include "core/ui_win.h"
#include "filexfer/filexfer_ids.h"
#include "filexfer/receive_view.h"
#include "log/log.h"
#include "platform/long_path.h"

namespace {

constexpr UINT_PTR ATTENTION_TIMER = 1;
constexpr UINT_PTR FLASH_TIMER = 4;
constexpr UINT ATTENTION_PERIOD_MS = 1000;
// Shortest time between repeated alerts across all receive windows, kept through last_alert_tick.
// A new window's first alert ignores it.
constexpr DWORD ALERT_GAP_MS = 10000;
constexpr int MIN_WIDTH = 380;
constexpr int MIN_HEIGHT = 245;
constexpr int STATUS_HEIGHT = 14;
// Leaves the 14 pixels of the status line and 2 more between it and the tree.
constexpr int TREE_BOTTOM_GAP = 16;
constexpr int FOLDER_LIMIT = 260;

// The last attention alert of any receive window (a lost update between two
// windows only shifts one alert).
volatile DWORD last_alert_tick = 0;

HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void set_icon(HWND dialog, int id, int icon, int size) {
  HANDLE image = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(icon), IMAGE_ICON, size, size, 0);
  if (image) SendDlgItemMessageA(dialog, id, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(image));
}

HIMAGELIST load_images() {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 5, 0);
  if (!list) return nullptr;
  // Item images are used as indexes into this list, so the five bitmaps have to follow the order
  // of TreeImage. White becomes transparent.
  for (int i = 0; i < 5; ++i) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(BMP_TREE_FIRST + i), IMAGE_BITMAP, 0, 0, 0));
    if (!bitmap) continue;
    ImageList_AddMasked(list, bitmap, RGB(255, 255, 255));
    DeleteObject(bitmap);
  }
  return list;
}

void close_window(ReceiveWindow* w) {
  w->closing = true;
  w->state.cancelled = true;
  if (w->state.call && w->state.call->sign == CALL_SIGN) net_close(&w->state.call->sock);
  receive_attended(w);
  EndDialog(w->dialog, IDCANCEL);
}

void alert_user(ReceiveWindow* w) {
  last_alert_tick = GetTickCount();
  if (FileFlash) flash_window(w->dialog, FLASH_TIMER, w->state.call);
  if (FileRing) ui_play_sound("filein.wav");
}

// Every second until the user acts: the idle time-out, the sender's
// hang-up, and the ringing.
void attention(ReceiveWindow* w, bool first) {
  if (!first) w->keep_minimised = false;
  CallRecord* call = w->state.call;
  const long waited = static_cast<long>(time(nullptr)) - call->time;
  if (FileTimeout != 0 && waited > FileTimeout) {
    ui_play_sound(nullptr);
    receive_attended(w);
    PostMessageA(w->dialog, WM_COMMAND, MAKEWPARAM(IDC_RECV_IDLE, BN_CLICKED), 0);
    return;
  }
  if (net_poll(&call->sock) == NET_POLL_GONE) {
    ui_play_sound(nullptr);
    receive_attended(w);
    PostMessageA(w->dialog, WM_CLOSE, 0, 0);
    return;
  }
  if (first || (waited >= 10 && waited % 10 == 0 && GetTickCount() - last_alert_tick >= ALERT_GAP_MS)) alert_user(w);
}

void CALLBACK attention_tick(HWND dialog, UINT, UINT_PTR, DWORD) {
  if (ReceiveWindow* w = receive_window(dialog)) attention(w, false);
}

void show_window(HWND dialog, ReceiveWindow* w) {
  if (FilePopup) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    w->keep_minimised = true;
    ShowWindow(dialog, SW_SHOWMINNOACTIVE);
    SetWindowPos(dialog, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

BOOL open_window(HWND dialog, ReceiveWindow* w) {
  w->dialog = dialog;
  w->state.window = dialog;
  w->tree = item(dialog, IDC_RECV_TREE);
  window_set_state(dialog, w);
  CallRecord* call = w->state.call;
  set_icon(dialog, IDC_RECV_HELP, ICON_HELP_Q, 12);
  set_icon(dialog, IDC_RECV_BROWSE, ICON_DOTS, 16);
  char dotted[32];
  sock_dotted(call->addr.address, dotted, sizeof dotted);
  set_window_textf(dialog, "!!! %s@%s (%s)", call->answ, call->host, dotted);
  set_item_textf(dialog, IDC_RECV_PEER, "%s@%s (%s)%s", call->answ, call->host, dotted,
                 (call->opts & CF_SEALED_CALL) ? SEALED_CALL_PEER_NOTE : "");
  set_limited_text(dialog, IDC_RECV_FOLDER, FOLDER_LIMIT, settings_text(FileDir).c_str());
  // What broken transfers left and nobody finished is not kept for ever.
  receive_sweep_partials(lp_from_code_page(settings_text(FileDir).c_str()).c_str(), FilePartialDays);
  SetDlgItemTextA(dialog, IDC_RECV_GUIDE, "\nPress \"LIST FILES\" to read the file list from the other computer.");

  w->images = load_images();
  SendMessageA(w->tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(w->images));
  tree_init(&w->state.tree, lp_from_code_page(call->host).c_str());
  tree_control_fill(w);
  RECT tree_rect;
  GetWindowRect(w->tree, &tree_rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&tree_rect), 2);
  w->tree_left = tree_rect.left;
  w->tree_top = tree_rect.top;
  trim_system_menu(dialog, 0);

  show_window(dialog, w);
  if (AutoList) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_RECV_LIST, BN_CLICKED), 0);
  w->ringing = true;
  SetTimer(dialog, ATTENTION_TIMER, ATTENTION_PERIOD_MS, attention_tick);
  attention(w, true);
  return FilePopup ? TRUE : FALSE;
}

void toggle_tree(ReceiveWindow* w) {
  TreeItem* at = tree_control_selected(w);
  if (!at) at = w->state.tree.root;
  if (!at) return;
  // A selected file stands for its folder; the root has no parent and stays itself.
  if (at->children.empty() && at->parent) at = at->parent;
  const UINT state =
      static_cast<UINT>(SendMessageA(w->tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(at->handle), TVIS_EXPANDED));
  tree_control_expand(w, at, (state & TVIS_EXPANDED) == 0);
}

void browse(ReceiveWindow* w) {
  const std::wstring folder = browse_folder_wide(w->dialog, "Files will be copied to this folder");
  if (!folder.empty()) SetDlgItemTextW(w->dialog, IDC_RECV_FOLDER, folder.c_str());
}

// The Copy To field in UTF-8, as the file transfer keeps paths (read wide,
// so that a folder name the code page lacks keeps its letters); a folder
// typed without its closing backslash still means that folder.
std::string copy_to(ReceiveWindow* w) {
  wchar_t wide[FOLDER_LIMIT + 2] = L"";
  GetDlgItemTextW(w->dialog, IDC_RECV_FOLDER, wide, FOLDER_LIMIT + 1);
  char folder[4 * FOLDER_LIMIT + 8] = "";
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, folder, sizeof folder - 2, nullptr, nullptr) <= 0) folder[0] = '\0';
  const size_t n = strlen(folder);
  if (n > 0 && folder[n - 1] != '\\' && folder[n - 1] != '/') snprintf(folder + n, sizeof folder - n, "\\");
  return folder;
}

void copy_files(ReceiveWindow* w) {
  if (w->filling) return;  // the tree is being filled: a copy would take items out from under it
  receive_copy(&w->state, copy_to(w).c_str(), tree_control_selected(w));
}

bool command(ReceiveWindow* w, int id) {
  // Each command except the idle time-out counts as the user acting and ends the ringing.
  if (id != IDC_RECV_IDLE) receive_attended(w);
  switch (id) {
    case IDC_RECV_LIST:
      receive_fetch_list(w);
      return true;
    case IDC_RECV_TREE_TOGGLE:
      toggle_tree(w);
      return true;
    case IDC_RECV_BROWSE:
      browse(w);
      return true;
    case IDC_RECV_COPY:
      copy_files(w);
      return true;
    case IDC_RECV_HELP:
      // The system's context-help mode: the next click on a control asks for its help.
      PostMessageA(w->dialog, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
      return true;
    case IDC_RECV_IDLE:
    case IDCANCEL:
      close_window(w);
      return true;
  }
  return false;
}

void layout(ReceiveWindow* w, int width, int height) {
  // The right margin equals the left one: a width of 400 with the tree at 10 gives 380. At a
  // height of 300 the tree ends at 284 and the status line starts at 286.
  MoveWindow(w->tree, w->tree_left, w->tree_top, width - 2 * w->tree_left, height - TREE_BOTTOM_GAP - w->tree_top,
             TRUE);
  MoveWindow(item(w->dialog, IDC_RECV_STATUS), 0, height - STATUS_HEIGHT, width, STATUS_HEIGHT, TRUE);
}

INT_PTR CALLBACK receive_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  ReceiveWindow* w = receive_window(dialog);
  switch (message) {
    case WM_INITDIALOG:
      return open_window(dialog, reinterpret_cast<ReceiveWindow*>(lparam));
    case WM_COMMAND:
      return w && command(w, LOWORD(wparam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
      NMHDR* header = reinterpret_cast<NMHDR*>(lparam);
      LRESULT result = 0;
      if (!w || header->idFrom != IDC_RECV_TREE || !tree_control_notify(w, header, &result)) return FALSE;
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case WM_SIZE:
      if (w && wparam != SIZE_MINIMIZED) layout(w, LOWORD(lparam), HIWORD(lparam));
      return FALSE;
    case WM_GETMINMAXINFO: {
      MINMAXINFO* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize.x = MIN_WIDTH;
      limits->ptMinTrackSize.y = MIN_HEIGHT;
      return TRUE;
    }
    case WM_QUERYOPEN:
      if (!w || !w->keep_minimised) return FALSE;
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, FALSE);
      return TRUE;
    case WM_CLOSE:
      if (w) close_window(w);
      return TRUE;
    case WM_DESTROY:
      KillTimer(dialog, ATTENTION_TIMER);
      KillTimer(dialog, FLASH_TIMER);
      return FALSE;
    case WM_SETCURSOR:
      if (w && reinterpret_cast<HWND>(wparam) == w->tree) {
        tree_control_hover(w);
        return FALSE;
      }
      return dialog_help_message(dialog, message, wparam, lparam) ? TRUE : FALSE;
    case WM_HELP:
      return dialog_help_message(dialog, message, wparam, lparam) ? TRUE : FALSE;
  }
  return FALSE;
}

}  // namespace

ReceiveWindow* receive_window(HWND dialog) { return window_state<ReceiveWindow>(dialog); }

void receive_attended(ReceiveWindow* w) {
  // Repeated calls do nothing, so every path that means the user has acted may call this.
  if (!w->ringing) return;
  w->ringing = false;
  KillTimer(w->dialog, ATTENTION_TIMER);
  ui_play_sound(nullptr);
}

void receive_fetch_list(ReceiveWindow* w) {
  if (!IsWindowEnabled(item(w->dialog, IDC_RECV_LIST))) return;
  EnableWindow(w->tree, FALSE);
  if (receive_list(&w->state) != 0) {
    close_window(w);
    return;
  }
  receive_mark_local(&w->state, copy_to(w).c_str());
  tree_control_fill(w);
  TreeItem* root = w->state.tree.root;
  tree_control_select(w, root);
  toggle_mark(&w->state, root);
  if (root) {
    tree_control_expand(w, root, true);
    SendMessageA(w->tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(root->handle));
  }
  EnableWindow(w->tree, TRUE);
  receive_view_progress_range(w->dialog, 100);
  EnableWindow(item(w->dialog, IDC_RECV_TREE_TOGGLE), TRUE);
}

void receive_view_guide(UiWindow window, const char* fmt, ...) {
  // Longer text is cut at 1023 characters.
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  SetDlgItemTextA(static_cast<HWND>(window), IDC_RECV_GUIDE, text);
}

void receive_view_progress_range(UiWindow window, uint32_t maximum) {
  HWND bar = item(static_cast<HWND>(window), IDC_XFER_PROGRESS);
  // The bar's range is a signed int, so larger counts are held at its maximum.
  SendMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(maximum > 0x7fffffff ? 0x7fffffff : maximum));
  SendMessageA(bar, PBM_SETSTEP, 1, 0);
  SendMessageA(bar, PBM_SETPOS, 0, 0);
}

void receive_view_progress_pos(UiWindow window, uint32_t position) {
  SendDlgItemMessageA(static_cast<HWND>(window), IDC_XFER_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void receive_view_percent(UiWindow window, uint32_t percent) {
  set_item_textf(static_cast<HWND>(window), IDC_RECV_PERCENT, "%u%%", static_cast<unsigned>(percent));
}

void receive_view_rate(UiWindow window, uint32_t rate) {
  set_item_textf(static_cast<HWND>(window), IDC_RECV_RATE, "%lu cps.", static_cast<unsigned long>(rate));
}

void receive_view_selection(UiWindow window, uint32_t count, uint64_t bytes) {
  HWND dialog = static_cast<HWND>(window);
  set_item_textf(dialog, IDC_RECV_COUNT, "%lu", static_cast<unsigned long>(count));
  set_item_textf(dialog, IDC_RECV_BYTES, "%llu", static_cast<unsigned long long>(bytes));
}

void receive_view_enable(UiWindow window, int control, bool on) {
  EnableWindow(item(static_cast<HWND>(window), control), on ? TRUE : FALSE);
}

void receive_files_start(CallRecord* record) {
  if (LogLevel & 8) log_call(record, "FileTransfer");
  record->mlen = 0;
  record->sizs = nullptr;
  // One request, one answer: coalescing small sends would only delay them.
  if (record->sock != -1) sock_set_nodelay(record->sock);
  NetWakeOnMessages answers_at_once;
  ReceiveWindow* w = new ReceiveWindow;
  w->state.call = record;
  w->state.window = nullptr;
  DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_RECEIVE), nullptr, receive_proc,
                  reinterpret_cast<LPARAM>(w));
  record->mlen = 0;
  record->sizs = nullptr;
  tree_free(&w->state.tree);
  if (w->images) ImageList_Destroy(w->images);
  delete w;
}

// The answering side's hand-off of a granted file call.
void file_receive_run(CallRecord* record) { receive_files_start(record); }
