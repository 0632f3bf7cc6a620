// Request threads with a small stack reservation (http_thread_win.cpp on
// Windows, http_thread_posix.cpp natively).
#pragma once

// Starts a detached thread running body(arg); false when it could not be made.
bool http_thread_start(void (*body)(void*), void* arg);
