// The main window (dialog 307), hub of the program.
#pragma once

// Runs the main window modally on the calling (main) thread; returns its result,
// which becomes the exit status.
int main_window_run(int show_command);
