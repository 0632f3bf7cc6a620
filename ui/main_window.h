// The main window (dialog 307), hub of the program.
#pragma once

// Runs the main window modally on the calling (main) thread; returns its result,
// which becomes the exit status.
int main_window_run(int show_command);

// Starts the one-second refresh timer (Setup turns BlinkIcon on); it stops by
// itself at a tick that finds BlinkIcon off.
void main_blink_timer_start();
