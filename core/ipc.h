// The names of the per-port mutex and of the hidden window "Vesk:ipc:<port>"
// through which later starts of the program and the installer reach the
// running copy.
#pragma once
#include "core/globals.h"

// Writes the name of the mutex ("VeskMutex%d") or of the IPC window class and
// title ("Vesk:ipc:%d") of a port.
void ipc_mutex_name(char* buffer, int capacity, unsigned port);
void ipc_window_name(char* buffer, int capacity, unsigned port);
