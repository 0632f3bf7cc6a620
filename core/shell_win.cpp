// Running other programs: waiting for one (the editor), and the shell's "open".
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "core/ui_win.h"

static constexpr DWORD WAIT_SLICE_MS = 50;

int run_and_wait(UiWindow window, const char* command) {
  if (!command || !*command) return 1;
  char line[1024];
  int n = snprintf(line, sizeof line, "%s", command);
  if (n < 0 || static_cast<size_t>(n) >= sizeof line) return 1;

  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return 1;
  CloseHandle(process.hThread);

  // Until the program is ready for input (a console program never is: it
  // fails at once), keeping our windows alive.
  while (WaitForInputIdle(process.hProcess, WAIT_SLICE_MS) == WAIT_TIMEOUT) ui_pump();

  HWND owner = static_cast<HWND>(window);
  if (owner) ShowWindow(owner, SW_HIDE);
  while (WaitForSingleObject(process.hProcess, WAIT_SLICE_MS) == WAIT_TIMEOUT) ui_pump();
  CloseHandle(process.hProcess);
  if (owner && IsWindow(owner)) {
    ShowWindow(owner, SW_SHOW);
    SetForegroundWindow(owner);
  }
  return 0;
}

void shell_open(UiWindow owner, const char* target) {
  if (!target) return;
  HINSTANCE done = ShellExecuteA(static_cast<HWND>(owner), "open", target, nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(done) <= 32)
    alert_box(TEMPLATE_REPORT, owner, 0, "The application is not available.", target);
}
