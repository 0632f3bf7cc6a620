// The Log window (class "vesk:log").
#pragma once
#include "core/globals.h"

// Creates the log lock's window: hidden, owned by the main window, loaded from
// the log file. Returns it (also kept in log_window).
UiWindow log_window_create();
void log_window_destroy();
// Shows the Log window restored and brings it to the front (main window's menu).
void log_window_show();
