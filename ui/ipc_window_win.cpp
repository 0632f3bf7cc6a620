// The running copy's hidden IPC window: takes the call requests that later
// starts of the program forward, their "show yourself", and the installer's
// close request.
#include <windows.h>

#include "core/forward.h"
#include "core/globals.h"
#include "core/ipc.h"
#include "core/ui_port.h"
#include "ui/ipc_window.h"
#include "ui/main_win.h"

namespace {

// Leaves the tray if in it, restores the main window and brings it to the front.
void show_main_window() {
  if (main_window) tray_leave(static_cast<HWND>(main_window));
}

// The block is only valid during the message: forward_decode copies the texts.
void take_forwarded(const COPYDATASTRUCT* data) {
  int no_memory = 0;
  CallRequest* request = forward_decode(static_cast<uint32_t>(data->dwData), data->lpData, data->cbData, &no_memory);
  if (!request) {
    if (no_memory) MessageBoxA(nullptr, "no mem", "no mem", MB_OK);
    return;  // another tag or length: not ours
  }
  // talk_start owns the request from here, also when it fails.
  if (talk_start(request) != 0) alert_box(TEMPLATE_REPORT, main_window, 0, nullptr, "Can not start thread!");
}

}  // namespace

LRESULT CALLBACK ipc_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COPYDATA: {
      const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (!data || !data->lpData)
        show_main_window();
      else
        take_forwarded(data);
      return 0;
    }
    case MSG_CLOSE_REQUEST:
      // Sent, not posted: the main window asks its usual question first.
      if (main_window) SendMessageA(static_cast<HWND>(main_window), WM_CLOSE, 0, 0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

int ipc_window_register(UiWindow owner) {
  char name[32];
  ipc_window_name(name, sizeof name, listen_port);
  HINSTANCE instance = GetModuleHandleA(nullptr);

  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = ipc_window_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = name;
  if (!RegisterClassA(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    alert_box(TEMPLATE_REPORT, nullptr, 0, nullptr, "noclassatom");
    return -1;
  }
  HWND window =
      CreateWindowExA(0, name, name, WS_POPUP, 0, 0, 0, 0, static_cast<HWND>(owner), nullptr, instance, nullptr);
  if (!window) {
    alert_box(TEMPLATE_REPORT, nullptr, 0, nullptr, "noclasswin");
    return -1;
  }
  return 0;
}
