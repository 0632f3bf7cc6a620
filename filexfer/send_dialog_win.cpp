// The sending side's windows: the hand-over from a drop or a picker, the
// sending thread, and the "File Transfer" dialog (304) with its counters.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calls/net.h"
#include "calls/sealed_call.h"
#include "core/settings.h"
#include "core/ui_win.h"
#include "filexfer/filexfer_ids.h"
#include "filexfer/send_job.h"
#include "filexfer/send_port.h"
#include "filexfer/send_view.h"
#include "platform/thread.h"

namespace {

constexpr UINT STARTER_NAP_MS = 50;
// The sending thread runs the dialog and the transfer, its blocks on the heap.
constexpr size_t SEND_STACK = 256 * 1024;
constexpr int SKIPPED_NAMES = 8;

SendJob* dialog_job(HWND dialog) { return window_state<SendJob>(dialog); }

HWND window_of(UiWindow w) { return static_cast<HWND>(w); }

void set_number(HWND dialog, int id, uint32_t value) { set_item_textf(dialog, id, "%u", static_cast<unsigned>(value)); }

void show_initial_status(HWND dialog, SendJob* job) {
  const char* ready =
      "Vesk has gathered the file list\nand is ready to contact the remote computer.\nPress SEND to start";
  if (job->files.skipped.empty()) {
    SetDlgItemTextA(dialog, IDC_SEND_STATUS, ready);
    return;
  }
  set_item_textf(dialog, IDC_SEND_STATUS, "%s\n(%u file(s) left out: see the report)", ready,
                 static_cast<unsigned>(job->files.skipped.size()));
  char names[2048];
  file_list_skipped_text(&job->files, names, sizeof names, SKIPPED_NAMES);
  alertf(dialog, 0, "Vesk File", "These files are not offered:\n%s", names);
}

BOOL open_dialog(HWND dialog, SendJob* job) {
  window_set_state(dialog, job);
  job->available = static_cast<uint32_t>(job->files.entries.size());
  job->selected = 0;
  job->sent = 0;
  send_view_counters(dialog, job);
  send_view_peer(dialog, job);
  trim_system_menu(dialog, TRIM_ADD_MINIMIZE);
  SendDlgItemMessageA(dialog, IDC_XFER_PROGRESS, PBM_SETRANGE32, 0, static_cast<LPARAM>(job->available));
  SendDlgItemMessageA(dialog, IDC_XFER_PROGRESS, PBM_SETSTEP, 1, 0);
  show_initial_status(dialog, job);
  if (AutoSend) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SEND_START, BN_CLICKED), 0);
  return TRUE;
}

void press_send(HWND dialog, SendJob* job) {
  HWND button = GetDlgItem(dialog, IDC_SEND_START);
  if (!IsWindowEnabled(button)) return;
  EnableWindow(button, FALSE);
  // Pressed by AutoSend the dialog has not been shown yet: the sending loop
  // runs inside this command.
  ShowWindow(dialog, FileMinimize ? SW_MINIMIZE : SW_SHOW);
  send_run(dialog, job);
  if (job->cancelled) return;
  // A call that ended before every file arrived may be made again: the
  // receiver then meets the same files and takes only what it lacks.
  if (send_remaining(job) > 0 && job->available > 0) {
    SetWindowTextA(button, "Send &again");
    EnableWindow(button, TRUE);
    return;
  }
  if (FileAutoClose) EndDialog(dialog, IDC_SEND_START);
}

// The flag is set before the socket is closed, so the sending loop, on finding the connection
// gone, knows the user did it and does not report an error. EndDialog takes effect once the
// handlers still running have returned.
void cancel(HWND dialog, SendJob* job) {
  if (job && job->file_call.sign == CALL_SIGN) {
    job->cancelled = true;
    net_close(&job->file_call.sock);
  }
  EndDialog(dialog, IDCANCEL);
}

INT_PTR CALLBACK send_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return open_dialog(dialog, reinterpret_cast<SendJob*>(lparam));
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_SEND_START:
          press_send(dialog, dialog_job(dialog));
          return TRUE;
        case IDC_SEND_CANCEL:
          cancel(dialog, dialog_job(dialog));
          return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      cancel(dialog, dialog_job(dialog));
      return TRUE;
    case WM_HELP:
    case WM_SETCURSOR:
      return dialog_help_message(dialog, message, wparam, lparam) ? TRUE : FALSE;
  }
  return FALSE;
}

// What the starter hands to the sending thread.
struct SendStart {
  CallRecord call;
  const char* paths;  // in UTF-8, from a drop or a picker
  // The last thing the sending thread touches here: once it is 1 the starter may delete the whole
  // struct.
  std::atomic<int> taken{0};
};

void send_thread(void* arg) {
  SendStart* start = static_cast<SendStart*>(arg);
  SendJob* job = new SendJob;
  job->file_call = start->call;
  job->paths = start->paths;
  send_build_list(job);
  job->paths = nullptr;
  start->taken.store(1);  // the starter may free the paths now
  Sleep(0);
  DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SEND), nullptr, send_proc,
                  reinterpret_cast<LPARAM>(job));
  net_close(&job->file_call.sock);
  file_list_free(&job->files);
  delete job;
}

}  // namespace

// Text beyond 1023 characters is cut off.
void send_view_status(UiWindow dialog, const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  SetDlgItemTextA(window_of(dialog), IDC_SEND_STATUS, text);
}

void send_view_counters(UiWindow dialog, const SendJob* job) {
  HWND d = window_of(dialog);
  set_number(d, IDC_SEND_AVAILABLE, job->available);
  set_number(d, IDC_SEND_SELECTED, job->selected);
  set_number(d, IDC_SEND_REMAINING, send_remaining(job));
  set_number(d, IDC_SEND_SENT, job->sent);
}

void send_view_peer(UiWindow dialog, const SendJob* job) {
  char dotted[32];
  sock_dotted(job->file_call.addr.address, dotted, sizeof dotted);
  set_item_textf(window_of(dialog), IDC_SEND_PEER, "%s (%s)%s", job->file_call.host, dotted,
                 (job->file_call.opts & CF_SEALED_CALL) ? SEALED_CALL_PEER_NOTE : "");
}

void send_view_progress_range(UiWindow dialog, uint32_t maximum) {
  HWND bar = GetDlgItem(window_of(dialog), IDC_XFER_PROGRESS);
  // The control takes its range as signed 32-bit numbers, so a maximum of 3000000000 is lowered to
  // 2147483647.
  SendMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(maximum > 0x7fffffff ? 0x7fffffff : maximum));
  SendMessageA(bar, PBM_SETSTEP, 1, 0);
  SendMessageA(bar, PBM_SETPOS, 0, 0);
}

void send_view_progress_pos(UiWindow dialog, uint32_t position) {
  SendDlgItemMessageA(window_of(dialog), IDC_XFER_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void send_view_rate(UiWindow dialog, uint32_t file_rate, uint32_t seconds_left) {
  set_item_textf(window_of(dialog), IDC_SEND_RATE, "%12lu cps.   Time remaining (for all files) = %lu secs",
                 static_cast<unsigned long>(file_rate), static_cast<unsigned long>(seconds_left));
}

namespace {

void start_sending(UiWindow owner, const char* paths, CallRecord* source) {
  SendStart* start = new SendStart;
  call_record_init(&start->call);
  snprintf(start->call.call, CALL_TEXT_SIZE, "%s", source ? source->host : "");
  call_parse_target(&start->call);
  // A call this copy placed knows the port the user named; an answered call
  // only knows the caller's source port, so that one goes to the default.
  if (source && !(source->opts & CF_INCOMING) && source->port != 0) start->call.port = source->port;
  start->paths = paths;
  if (!sys_thread_start(send_thread, start, SEND_STACK)) {
    delete start;
    alert_box(TEMPLATE_REPORT, owner, 0, "Vesk File", "Can not start thread!");
    return;
  }
  while (!start->taken.load()) {
    ui_pump();
    Sleep(STARTER_NAP_MS);
  }
  delete start;
}

// One dropped path in UTF-8, so that a name the code page lacks keeps its letters.
std::string dropped_path(HDROP handle, UINT i) {
  const UINT n = DragQueryFileW(handle, i, nullptr, 0);
  std::wstring wide(n + 1, L'\0');
  DragQueryFileW(handle, i, &wide[0], n + 1);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &out[0], bytes, nullptr, nullptr);
  out.resize(static_cast<size_t>(bytes - 1));
  return out;
}

}  // namespace

void send_files_start(UiWindow owner, const char* paths, CallRecord* source) { start_sending(owner, paths, source); }

void send_files_drop(UiWindow target, void* drop, CallRecord* source) {
  HDROP handle = static_cast<HDROP>(drop);
  const UINT count = DragQueryFileW(handle, 0xFFFFFFFF, nullptr, 0);
  if (count == 0) {
    alert_box(TEMPLATE_REPORT, target, 0, nullptr, "??? you dropped 0 items ???");
    return;
  }
  std::string paths;
  for (UINT i = 0; i < count; ++i) {
    const std::string path = dropped_path(handle, i);
    if (!path.empty()) paths += path + '\0';
  }
  paths += '\0';
  start_sending(target, paths.c_str(), source);
}
