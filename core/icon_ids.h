// Resource ids of the icons, cursors and bitmaps in ui/icons.rc, shared by
// every window of the program. Plain defines: resource scripts include it too.
#pragma once

// Icons (32x32 and 16x16 unless noted).
#define ICON_VESK 101        // program icon: main window, chat, Messages, tray
#define ICON_RING 102        // incoming call; Server setup page; installer class icon
#define ICON_TALK 103        // Talk button; Client setup page; installer dialog
#define ICON_SETUP 104       // Setup button; debug dump
#define ICON_ALERTS 105      // Alerts setup page
#define ICON_FILES 106       // Files setup page
#define ICON_POPNOTE 107     // popnote window class
#define ICON_LOG 108         // Log button and Log window; Logs setup page
#define ICON_MESSAGES 109    // Messages button; Messages setup page
#define ICON_ABOUT 110       // About button; delivered OK reports
#define ICON_VESK_ALERT 111  // blink partner of 101 while messages are unread
#define ICON_DOTS 112        // 16x16 only: the small "..." buttons
#define ICON_VESK_QUIT 113   // in use while the shutdown question is open
#define ICON_HELP_Q 114      // 12x12 only: the small "?" buttons
#define ICON_REPLIES 115     // Replies setup page
#define ICON_QUESTION 118    // Yes/No question dialog
#define ICON_CLOCK 119       // call time report
#define ICON_EMAIL 120       // Email setup page
#define ICON_REPORT 121      // one-button report; setup change indicators
#define ICON_REPORT_LIT 122  // the indicators' second picture
#define ICON_WEB 430         // HTTP setup page
#define ICON_LOCK 434        // dynamic-DNS lock and window

// Bitmaps, 16x16, white background: the file-receive tree's images.
// 150..154 are the five images in the tree's order (file, ticked file, folder,
// folder all ticked, folder partly ticked); 155..159 the same, highlighted.
#define BMP_TREE_FIRST 150
#define BMP_TREE_COUNT 10

// Bitmaps, 80x16: headers of the panes' context menus.
#define BMP_MENU_LOCAL 160
#define BMP_MENU_REMOTE 161
#define BMP_MENU_MESSAGELOG 162

// Cursors of the chat window.
#define CURSOR_REMOTE 181   // over the remote pane
#define CURSOR_LOCAL 182    // over the local pane
#define CURSOR_SURFACE 183  // over the window's own surface
#define CURSOR_SPLIT 184    // while dragging the divider
