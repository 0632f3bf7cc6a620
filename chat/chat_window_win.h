// The chat window's own state and the pieces its files share. Windows-only
// header: include it from chat/chat_window_*_win.cpp.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "chat/chat_ids.h"
#include "core/call_record.h"

constexpr UINT MSG_CHAT_DISCONNECT = WM_APP + 301;       // wParam: the pane, from the receive worker
constexpr UINT MSG_CHAT_PRIVACY_DISPLAY = WM_APP + 302;  // the levels changed

// One chat window: lives on its dialog's thread from WM_INITDIALOG until
// chat_window_run returns, which is after the receive worker has ended.
struct ChatWindow {
  HWND dialog = nullptr;
  CallRecord* record = nullptr;
  HWND pane[2] = {nullptr, nullptr};  // CHAT_PANE_LOCAL, CHAT_PANE_REMOTE
  WNDPROC pane_proc[2] = {nullptr, nullptr};
  DWORD thread_id = 0;
  int focused = -1;  // the pane that last had the focus, -1 none
  bool menu_open = false;
  int split = 0;
  int wrap_bits = 0;
  bool top_most = false;
  bool faded[2] = {false, false};  // the disconnect display recoloured this pane
  bool closing = false;

  // Recording: the window thread's file, and a file of the worker's own on
  // the same path (each thread only touches its own handle).
  FILE* recording = nullptr;
  std::mutex recording_lock;  // guards recording_path
  char recording_path[MAX_PATH + 1] = "";
  std::atomic<int> recording_generation{0};  // odd while recording
  FILE* worker_file = nullptr;
  int worker_generation = 0;

  std::atomic<bool> worker_done{false};
  bool worker_started = false;  // set on the window's thread when the worker runs
  bool worker_parked = false;   // the worker waits in its report of the end, off the socket
};

// Process-wide, shared by every chat window.
extern std::atomic<int> chat_windows_open;
extern COLORREF chat_background[2];
extern COLORREF chat_text_colour[2];
extern COLORREF chat_custom_colours[16];

ChatWindow* chat_state(HWND dialog);
int chat_pane_index(const ChatWindow* w, HWND pane);  // -1 when neither

// chat_window_win.cpp
void chat_relayout(ChatWindow* w);
void chat_disconnect_show(ChatWindow* w, int which);
void chat_close(ChatWindow* w);
bool chat_is_window_thread(const ChatWindow* w);
bool chat_set_cursor(ChatWindow* w, HWND under, int hit_test);

// chat_window_panes_win.cpp
void chat_subclass_panes(ChatWindow* w);
void chat_unsubclass_panes(ChatWindow* w);
void chat_paste(ChatWindow* w);
void chat_typed(ChatWindow* w, const char* bytes, int length, bool show);

// chat_window_commands_win.cpp
bool chat_command(ChatWindow* w, int id);
void chat_menu_opening(ChatWindow* w, HMENU menu);
void chat_toggle_top_most(ChatWindow* w);

// chat_window_context_win.cpp
void chat_apply_wrap(ChatWindow* w);
void chat_toggle_wrap(ChatWindow* w, int which);
void chat_apply_looks(ChatWindow* w);
void chat_choose_font(ChatWindow* w, int which);
void chat_choose_background(ChatWindow* w, int which);
void chat_pane_context_menu(ChatWindow* w, int which, POINT screen);
bool chat_save_settings(ChatWindow* w);

// chat_window_files_win.cpp
void chat_toggle_recording(ChatWindow* w);
void chat_stop_recording(ChatWindow* w);
void chat_worker_recording_end(ChatWindow* w);
void chat_transcript(ChatWindow* w, int which);
void chat_send_files(ChatWindow* w);
void chat_send_directory(ChatWindow* w);
void chat_drop(ChatWindow* w, HDROP drop);
