// The program's entry: start-up in a fixed order, the single instance per
// port, the main window's life, and the teardown.
#include <winsock.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "calls/listener.h"
#include "calls/sealed_key_pool.h"
#include "core/cmdline.h"
#include "core/forward.h"
#include "core/globals.h"
#include "core/ipc.h"
#include "core/resources_win.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log_window.h"
#include "notes/messages.h"
#include "notes/messages_window.h"
#include "notes/popnotes.h"
#include "ui/main_window.h"
#include "web/http.h"

namespace {

constexpr char RICH_EDIT_LIBRARY[] = "RichEd32.Dll";

void show_no_memory() { MessageBoxA(nullptr, "no mem", "no mem", MB_OK); }

// Hands the request (or a bare "show yourself") to the copy that owns the
// port, synchronously. Without its window the message goes nowhere.
void forward_to_running_copy(const CallRequest* request) {
  char name[32];
  ipc_window_name(name, sizeof name, listen_port);
  HWND target = FindWindowA(name, name);
  if (!target) return;

  COPYDATASTRUCT data = {};
  unsigned char* block = nullptr;
  if (request) {
    block = static_cast<unsigned char*>(malloc(FORWARD_BLOCK_SIZE));
    if (!block) {
      show_no_memory();
      return;
    }
    forward_build(request, block);
    data.dwData = FORWARD_TAG;
    data.cbData = FORWARD_BLOCK_SIZE;
    data.lpData = block;
  }
  SendMessageA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  free(block);
}

// /p may name a service, and looking one up needs the sockets layer, which
// start-up brings up only later: hold it just for the reading.
CallRequest* read_command_line(const char* args, int* no_memory) {
  WSADATA winsock;
  bool started = WSAStartup(MAKEWORD(1, 1), &winsock) == 0;
  CallRequest* request = parse_command_line(args, no_memory);
  if (started) WSACleanup();
  return request;
}

void read_login_name() {
  char name[257];
  DWORD size = sizeof name;
  if (GetUserNameA(name, &size) && name[0])
    snprintf(login_name, sizeof login_name, "%s", name);
  else
    snprintf(login_name, sizeof login_name, "%s", "NoLoginName");
}

// A look for the library where loading it would look, without the cost of
// loading it: so a system without it still hears so before any window.
bool rich_edit_present() { return SearchPathA(nullptr, RICH_EDIT_LIBRARY, nullptr, 0, nullptr, nullptr) != 0; }

void report_no_rich_edit() { alert_box(TEMPLATE_REPORT, nullptr, 0, nullptr, "The RichEd32.dll is missing"); }

// Callers find the port open once the main window shows; they are served
// when the rest of start-up releases the listener.
void start_call_listener_held() {
  call_listener_hold();
  if (call_listener_start() != 0)
    alert_box(TEMPLATE_REPORT, nullptr, 0, "Vesk server FATAL error", "Can not start thread!");
}

void start_http_listener() {
  if ((ServerHttp & 1) && http_listener_start() != 0)
    alert_box(TEMPLATE_REPORT, nullptr, 0, "Vesk HTTP Server", "Can not start thread!");
}

// What the main window does not need, made right after it shows and before
// it serves anything else. The listeners serve last: answering a call writes
// to the Messages and Log windows.
void start_behind_main_window() {
  if (!LoadLibraryA(RICH_EDIT_LIBRARY)) {
    report_no_rich_edit();
    ExitProcess(static_cast<UINT>(-1));
  }
  load_shared_resources();
  messages_window = messages_window_create();
  log_window = log_window_create();
  notes_register_and_restore();
  call_listener_release();
  start_http_listener();
  sealed_key_prepare();  // so that even the first sealed call finds its key made
}

void shut_down() {
  settings_save();
  free_shared_resources();
  WSACleanup();
  log_window_destroy();
  log_window = nullptr;
  messages_window_destroy();
  messages_window = nullptr;
  notes_close_all();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR args, int show_command) {
  snprintf(ini_path, sizeof ini_path, "%s", "Vesk.ini");
  _tzset();

  messages_received = 0;
  messages_seen = 0;
  active_calls = 0;
  main_window = nullptr;
  messages_window = nullptr;
  log_window = nullptr;

  int no_memory = 0;
  CallRequest* request = read_command_line(args, &no_memory);
  if (no_memory) show_no_memory();

  // Held for the whole life of the first copy on this port; never closed.
  char mutex_name[32];
  ipc_mutex_name(mutex_name, sizeof mutex_name, listen_port);
  HANDLE mutex = CreateMutexA(nullptr, TRUE, mutex_name);
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    forward_to_running_copy(request);
    call_request_free(request);
    return 0;
  }
  // The first copy on a port does not place the call its own command line asks for.
  call_request_free(request);

  if (!rich_edit_present()) {
    report_no_rich_edit();
    return -1;
  }
  WSADATA winsock;
  if (WSAStartup(MAKEWORD(1, 1), &winsock) != 0) {
    alert_box(TEMPLATE_REPORT, nullptr, 0, nullptr, "WSAStartup() failed");
    return 0;
  }
  read_login_name();
  load_window_resources();
  settings_load();
  // The first caption counts what is stored; the pane is filled behind the window.
  messages_count_stored();
  start_call_listener_held();

  int result = main_window_run(show_command, start_behind_main_window);
  shut_down();

  // Listener and call threads still running end with the process: leave
  // without the C library's teardown, which they might still be using.
  fflush(nullptr);
  ExitProcess(static_cast<UINT>(result));
}
