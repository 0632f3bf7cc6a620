// The rules behind the main window that need no window: its caption, the
// model of its system menu, the shutdown question, the icon blink and the
// routing of system commands. ui/main_window_win.cpp applies what these decide.
#pragma once
#include <cstdint>

#include "core/icon_ids.h"

// Icon resources of the main window (core/icon_ids.h).
constexpr int ICON_NORMAL = ICON_VESK;
constexpr int ICON_BUTTON_TALK = ICON_TALK;
constexpr int ICON_BUTTON_SETUP = ICON_SETUP;
constexpr int ICON_BUTTON_LOG = ICON_LOG;
constexpr int ICON_BUTTON_MESSAGES = ICON_MESSAGES;
constexpr int ICON_BUTTON_ABOUT = ICON_ABOUT;
constexpr int ICON_ALERT = ICON_VESK_ALERT;
constexpr int ICON_SHUTDOWN = ICON_VESK_QUIT;
constexpr int ICON_HELP_BUTTON = ICON_HELP_Q;

// System commands as the system numbers them.
constexpr unsigned SYS_MOVE = 61456;
constexpr unsigned SYS_MINIMIZE = 61472;
constexpr unsigned SYS_MAXIMIZE = 61488;
constexpr unsigned SYS_CLOSE = 61536;
constexpr unsigned SYS_RESTORE = 61728;
constexpr unsigned SYS_CONTEXTHELP = 61824;

// The position value that marks a close or minimize we post to ourselves.
constexpr long SYS_POSTED_POSITION = 65536;

// The bit of minimize_mode that is the System Tray option.
constexpr int MINIMIZE_TRAY_BIT = 2;

constexpr int MAIN_CAPTION_SIZE = 64;
constexpr int SHUTDOWN_TEXT_SIZE = 256;

// "Vesk", ":port" unless the default port, then " calls/received" or
// " calls/+unread". Writes at most capacity - 1 characters; returns the length.
int main_caption(char* buffer, int capacity, unsigned port, int calls, int received, int seen);

// What the caption and the tray tip add when this copy could not start
// listening on its port.
constexpr const char* MAIN_NOT_ACCEPTING = " - not accepting calls";
// Appends MAIN_NOT_ACCEPTING to a caption when `listening_failed` (cut to capacity).
void main_caption_listening(char* buffer, int capacity, bool listening_failed);
// The tip of the greyed chat box while this copy is not listening on `port`.
void main_not_listening_tip(char* buffer, int capacity, unsigned port);

// One entry of the system menu; command 0 is a separator.
struct SystemMenuItem {
  unsigned command;
  const char* text;
  bool checked;
};

struct SystemMenuModel {
  SystemMenuItem items[16];
  int count;
  unsigned default_command;
};

// The system menu for the given state, items in order.
void system_menu_model(SystemMenuModel* model, bool tray, int server_persist, bool accepting, int minimize);

// Builds the shutdown question into buffer (SHUTDOWN_TEXT_SIZE). Returns true
// when a question must be asked (calls active or messages unread).
bool shutdown_text(char* buffer, int capacity, int calls, int unread);

// What minimizing the window does for a minimize_mode.
enum class MinimizeAction { ShowMinimized, Hide, EnterTray, LeaveAlone };
MinimizeAction minimize_action(int mode);

// What a system command does.
enum class SysAction {
  MinimizeInstead,  // post the system Minimize with SYS_POSTED_POSITION
  Forward,          // post the same number as a command
  TrayToggle,
  PostClose,  // post the window-close event
  TrayLeave,
  Default,  // the system's own handling
};
// `position` is the command's position value: under ServerPersist a Close
// that carries a non-zero one (the frame's button, the menus, Alt+F4's -1)
// minimizes instead.
SysAction system_command_action(unsigned command, long position, int server_persist);

// The refresh bookkeeping (main thread only).
struct RefreshState {
  int blink_phase = 1;
  int prev_calls = 0;
  int prev_received = 0;
  int prev_seen = 0;
  int icon_in_use = 0;            // resource id of the icon last set, 0 none
  int normal_icon = ICON_NORMAL;  // ICON_SHUTDOWN while the shutdown question is open
};

struct RefreshInput {
  int calls;
  int received;
  int seen;
  bool blink_icon;   // BlinkIcon
  bool any_service;  // ServerMessage, ServerChat or ServerPopnote on
};

struct RefreshPlan {
  bool skip;          // nothing to do at all
  int icon;           // icon chosen
  bool icon_changed;  // set it on the windows (and the tray)
  bool trim_memory;   // the last call has just ended
  bool stop_timer;    // BlinkIcon is off
};

// One refresh: decides and updates the state as the window will have it
// afterwards. The caller sets the caption and icons as the plan says.
RefreshPlan main_refresh_plan(RefreshState* state, const RefreshInput& input);
