#include "installer/running_copy_win.h"

#include "installer/install_plan.h"
#include "installer/installer_ids.h"

namespace {

constexpr DWORD LOOK_SLICE_MS = 100;

HWND running_copy() { return FindWindowA(INSTALL_RUNNING_WINDOW, INSTALL_RUNNING_WINDOW); }

// Waits while the dialog goes on painting and answering.
void wait_alive(HWND dialog, DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  for (;;) {
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(end - now) <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      if (!IsDialogMessageA(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  }
}

struct QuestionSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK match_question(HWND window, LPARAM search_address) {
  auto* search = reinterpret_cast<QuestionSearch*>(search_address);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process || !IsWindowVisible(window)) return TRUE;
  char caption[64] = "";
  GetWindowTextA(window, caption, sizeof caption);
  if (lstrcmpA(caption, INSTALL_RUNNING_QUESTION) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

// The copy's shutdown question, once it shows.
HWND question_of(DWORD process) {
  QuestionSearch search{process, nullptr};
  EnumWindows(match_question, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void say(HWND dialog, const char* text) { SetDlgItemTextA(dialog, IDC_STATUS, text); }

}  // namespace

void running_copy_quit(HWND dialog) {
  HWND running = running_copy();
  if (!running) return;
  DWORD process = 0;
  GetWindowThreadProcessId(running, &process);
  // The installer is in front: it may hand the front to the copy's question.
  if (process) AllowSetForegroundWindow(process);
  say(dialog, "Asking the running Vesk to quit...");
  // Posted, not sent: the copy may ask its user whether to quit, and this
  // window must stay alive meanwhile.
  PostMessageA(running, INSTALL_QUIT_MESSAGE, 0, 0);
  HWND question = nullptr;
  const DWORD slices = INSTALL_QUIT_LOOKS * INSTALL_QUIT_LOOK_MS / LOOK_SLICE_MS;
  for (DWORD slice = 0; slice < slices && running_copy(); slice++) {
    wait_alive(dialog, LOOK_SLICE_MS);
    if (question || !process) continue;
    // Behind the installer the question would go unseen while the copy
    // waits for it: bring it to the front, once.
    question = question_of(process);
    if (!question) continue;
    SetForegroundWindow(question);
    say(dialog, "Vesk is waiting for an answer: reply to its question whether to shut down.");
  }
  wait_alive(dialog, INSTALL_QUIT_AFTER_MS);
  say(dialog, running_copy() ? "Vesk is still running: its files may be in use." : "");
}
