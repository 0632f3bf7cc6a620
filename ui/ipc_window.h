// The hidden window "Vesk:ipc:<port>", owned by the main window: it takes a
// later start's forwarded request and the installer's close request.
#pragma once
#include "core/globals.h"

// Registers the window class and creates the hidden, zero-size window owned by
// `owner` (the main window, on its initialisation). Shows "noclassatom" or
// "noclasswin" and returns -1 when that fails; 0 otherwise.
int ipc_window_register(UiWindow owner);
