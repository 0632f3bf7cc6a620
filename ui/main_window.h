// The main window (dialog 307), hub of the program.
#pragma once

// Runs the main window on the calling (main) thread until shutdown is
// confirmed; no other window owns it, so nothing is disabled. Returns its result,
// which becomes the exit status. `once_shown` runs on this thread right after
// the window first shows, before any other request it gets: the start-up
// work that the window itself does not need.
int main_window_run(int show_command, void (*once_shown)());

// Starts the one-second refresh timer (Setup turns BlinkIcon on); it stops by
// itself at a tick that finds BlinkIcon off.
void main_blink_timer_start();
