// Process-wide state shared by every subsystem of Vesk.
// Counters that several threads change are atomics; everything else is
// written on the main thread (start-up, main window, shutdown) and read elsewhere.
#pragma once
#include <atomic>
#include <cstdint>

// An opaque window handle (HWND on Windows, anything the fake likes natively).
// Portable code passes windows around without knowing what they are.
using UiWindow = void*;

extern const char* const VESK_VERSION;   // "1.42"
extern const char* const VESK_PROTOCOL;  // "0002"
constexpr uint16_t VESK_DEFAULT_PORT = 54637;

extern char ini_path[261];
extern uint16_t listen_port;
extern int minimize_mode;
extern char login_name[64];

extern std::atomic<int> active_calls;
extern std::atomic<int> messages_received;
extern std::atomic<int> messages_seen;
extern std::atomic<int> shutting_down;

extern bool in_tray;
extern std::atomic<bool> accepting_chat;

extern UiWindow main_window;
extern UiWindow messages_window;
extern UiWindow log_window;

// The stored window placements (MesgWinPos, LogWinPos, CallWinPos, Window,
// NoteWinPos) hold the system's 44-byte placement structure.
constexpr int WINDOW_PLACEMENT_SIZE = 44;
