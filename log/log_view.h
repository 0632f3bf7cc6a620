// The list of the Log window as the portable log code sees it. The Windows
// build keeps the lines in the window's list box; the native build keeps them
// in memory so that the log logic can be tested.
#pragma once
#include <string>
#include <vector>

// Appends lines at the end of the list and makes the last one current. On
// another thread than the window's, the lines are queued, in order, for the
// window's thread, and the writer goes on at once.
void log_view_add(const std::vector<std::string>& lines);
// Waits, off the window's thread, while the queue of lines is at its limit.
void log_view_make_room();
// Empties the list.
void log_view_clear();
// Switches the list's redrawing off (false) or on (true, and repaints).
void log_view_redraw(bool on);
// Every line currently in the list, in order.
std::vector<std::string> log_view_lines();
