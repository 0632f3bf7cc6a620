// Popnote windows.
#pragma once

// Registers the popnote window class and reopens the kept popnotes.
void notes_register_and_restore();
// Closes every popnote, writing the kept-popnotes file, and unregisters the class.
void notes_close_all();
