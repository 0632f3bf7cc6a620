// Where the chat window's panes go: the divider between them, its clamps,
// and the cascading of chat windows open at the same time.
#pragma once

constexpr int CHAT_STATUS_HEIGHT = 14;  // the status line at the bottom
constexpr int CHAT_DIVIDER = 3;         // the gap between the panes

struct ChatPaneRect {
  int x, y, width, height;
};

struct ChatLayout {
  ChatPaneRect local;
  ChatPaneRect remote;
  ChatPaneRect status;
};

// Clamps *split to what a client area of this height allows (the local pane
// keeps at least 3 pixels, the remote pane at least 3) and lays the panes out.
ChatLayout chat_layout(int client_width, int client_height, int* split);

// The split after the divider was dragged from one vertical position to
// another (moves outside the window, beyond 0x7FFF, change nothing).
int chat_drag_split(int split, int previous_y, int y);

// How far the n-th open chat window (1 = the first) is moved down and right.
int chat_cascade_offset(int border_height, int caption_height, int open_count);
