// The hidden window "Vesk:ipc:<port>" through which later starts of the program
// and the installer reach the running copy.
#pragma once
#include "core/globals.h"

// Registers the window class and creates the hidden, zero-size window owned by
// `owner` (the main window, on its initialisation). Shows "noclassatom" or
// "noclasswin" and returns -1 when that fails; 0 otherwise.
int ipc_window_register(UiWindow owner);

// Writes the name of the mutex ("VeskMutex%d") or of the IPC window class and
// title ("Vesk:ipc:%d") of a port.
void ipc_mutex_name(char* buffer, int capacity, unsigned port);
void ipc_window_name(char* buffer, int capacity, unsigned port);
