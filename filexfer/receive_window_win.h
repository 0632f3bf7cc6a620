// The receive window's state, shared by its window files.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include "filexfer/receive_state.h"

struct ReceiveWindow {
  ReceiveState state;
  HWND dialog = nullptr;
  HWND tree = nullptr;
  HIMAGELIST images = nullptr;
  bool ringing = false;  // the attention timer runs
  bool keep_minimised = false;
  bool closing = false;  // the user closed it; work under way stops
  int filling = 0;       // folders being put into the control (their messages are served meanwhile)
  int tree_left = 0;
  int tree_top = 0;
};

ReceiveWindow* receive_window(HWND dialog);

// The tree control mirrors the model (receive_tree_win.cpp).
void tree_control_fill(ReceiveWindow* w);
void tree_control_expand(ReceiveWindow* w, TreeItem* item, bool expand);
TreeItem* tree_control_item(ReceiveWindow* w, HTREEITEM handle);
TreeItem* tree_control_selected(ReceiveWindow* w);
void tree_control_select(ReceiveWindow* w, TreeItem* item);
// Handles the tree's notifications; true when the message was taken.
bool tree_control_notify(ReceiveWindow* w, NMHDR* header, LRESULT* result);
// The size line (5264) for the item under the mouse pointer.
void tree_control_hover(ReceiveWindow* w);

// Stops the ringing and the idle time-out: the user has acted.
void receive_attended(ReceiveWindow* w);
// "List Files".
void receive_fetch_list(ReceiveWindow* w);
