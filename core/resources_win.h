// Drawing resources shared by the windows of the program, loaded once at
// start-up and released once at shutdown. Windows-only header: include it from
// *_win.cpp files.
#pragma once
#include <windows.h>

constexpr int RES_TREE_BITMAPS = 10;  // bitmaps 150..159

extern HBITMAP res_tree_bitmaps[RES_TREE_BITMAPS];  // file-receive tree images
extern HICON res_icon_normal;                       // 101: window icon
extern HICON res_icon_alert;                        // 111: the other half of the blink
extern HICON res_icon_button;                       // 112: 16x16, small push buttons ("...")
extern HICON res_icon_help;                         // 114: 12x12, the small "?" buttons
extern HCURSOR res_cursor_remote;                   // 181: chat remote pane
extern HCURSOR res_cursor_local;                    // 182: chat local pane
extern HCURSOR res_cursor_back;                     // 183: chat window background
extern HCURSOR res_cursor_splitter;                 // 184: chat splitter
extern HCURSOR res_cursor_ibeam;                    // system I-beam
extern HCURSOR res_cursor_wait;                     // system wait cursor
extern HBRUSH res_brush_help_frame;                 // 0x00FF8000: the help popup's frame
extern HBRUSH res_brush_yellow;                     // 0x0000FFFF: popnotes on displays of 15 bits or fewer
extern HBRUSH res_brush_tip_back;                   // the system's tooltip background: popnotes otherwise
extern HBRUSH res_brush_note;                       // whichever of the two popnotes use on this display

// Loads the few the main window and the introduction show (icons 101 and 114,
// the help frame's brush) and clears shutting_down: all a start needs before
// its main window is up.
void load_window_resources();
// Loads every resource above not loaded yet (a missing one stays null) and
// clears shutting_down.
void load_shared_resources();
// Releases what load_shared_resources loaded, each handle once.
void free_shared_resources();
