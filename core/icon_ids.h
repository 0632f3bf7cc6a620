// Resource ids of the icons, cursors and bitmaps in ui/icons.rc, shared by
// every window of the program.
#pragma once

// Icons (32x32 and 16x16 unless noted).
constexpr int ICON_VESK = 101;          // program icon: main window, chat, Messages, tray
constexpr int ICON_RING = 102;          // incoming call; Server setup page; installer class icon
constexpr int ICON_TALK = 103;          // Talk button; Client setup page; installer dialog
constexpr int ICON_SETUP = 104;         // Setup button; debug dump
constexpr int ICON_ALERTS = 105;        // Alerts setup page
constexpr int ICON_FILES = 106;         // Files setup page
constexpr int ICON_POPNOTE = 107;       // popnote window class
constexpr int ICON_LOG = 108;           // Log button and Log window; Logs setup page
constexpr int ICON_MESSAGES = 109;      // Messages button; Messages setup page
constexpr int ICON_ABOUT = 110;         // About button; delivered OK reports
constexpr int ICON_VESK_ALERT = 111;    // blink partner of 101 while messages are unread
constexpr int ICON_DOTS = 112;          // 16x16 only: the small "..." buttons
constexpr int ICON_VESK_QUIT = 113;     // in use while the shutdown question is open
constexpr int ICON_HELP_Q = 114;        // 12x12 only: the small "?" buttons
constexpr int ICON_REPLIES = 115;       // Replies setup page
constexpr int ICON_QUESTION = 118;      // Yes/No question dialog
constexpr int ICON_CLOCK = 119;         // call time report
constexpr int ICON_EMAIL = 120;         // Email setup page
constexpr int ICON_REPORT = 121;        // one-button report; setup change indicators
constexpr int ICON_REPORT_LIT = 122;    // the indicators' second picture
constexpr int ICON_WEB = 430;           // HTTP setup page
constexpr int ICON_LOCK = 434;          // dynamic-DNS lock and window

// Bitmaps, 16x16, white background: the file-receive tree's images.
// 150..154 are the five images in the tree's order (file, ticked file, folder,
// folder all ticked, folder partly ticked); 155..159 the same, highlighted.
constexpr int BMP_TREE_FIRST = 150;
constexpr int BMP_TREE_COUNT = 10;

// Bitmaps, 80x16: headers of the panes' context menus.
constexpr int BMP_MENU_LOCAL = 160;
constexpr int BMP_MENU_REMOTE = 161;
constexpr int BMP_MENU_MESSAGELOG = 162;

// Cursors of the chat window.
constexpr int CURSOR_REMOTE = 181;      // over the remote pane
constexpr int CURSOR_LOCAL = 182;       // over the local pane
constexpr int CURSOR_SURFACE = 183;     // over the window's own surface
constexpr int CURSOR_SPLIT = 184;       // while dragging the divider
