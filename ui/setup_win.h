// What the Setup dialog's window files share (Windows only: include it from
// *_win.cpp files).
#pragma once
#include <windows.h>

#include "ui/setup_form.h"

// The one open Setup dialog (main thread only).
struct SetupWindow {
  HWND dialog = nullptr;
  HWND pages[SETUP_PAGE_COUNT] = {};
  int shown = 0;            // the page on show
  bool filling = false;     // the controls are being filled: their notifications are ours
  bool changed = false;     // the user changed something since the last Apply
  bool hits_reset = false;  // "Reset Hitcount" was pressed since the last Apply
};
extern SetupWindow setup_window;

// The index of the page shown last, kept across openings.
extern int setup_last_page;

// Creates page `index` as a hidden child of the dialog.
HWND setup_page_create(HWND dialog, int index);
// Puts the values into every page's controls, and reads them back.
void setup_pages_fill(const SetupValues& values);
void setup_pages_read(SetupValues* values);
// Sets up what the pages show beside the values: the "..." icons, the
// spins' ranges, the drop-down lists' items, the hit count.
void setup_pages_prepare();

// A change by the user: lights Apply and starts the indicator lamps.
void setup_mark_changed();
// Shows page `index` (hiding the one on show) and remembers it.
void setup_show_page(int index);
