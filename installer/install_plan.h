// What vesk-install decides without windows: the folder it proposes, the files
// it copies, the paths and arguments of its shortcuts, and whether a folder
// is fit to install into.
#pragma once
#include <cstddef>

// The files copied, in order, by bare name from the installer's folder.
constexpr int INSTALL_FILE_COUNT = 16;
extern const char* const INSTALL_FILES[INSTALL_FILE_COUNT];

// The name of the running program's hidden window on the default port, and
// the message that asks it to quit.
extern const char* const INSTALL_RUNNING_WINDOW;  // "Vesk:ipc:54637"
constexpr unsigned INSTALL_QUIT_MESSAGE = 32774;
// The caption of the question a running copy asks before it quits.
extern const char* const INSTALL_RUNNING_QUESTION;  // "This will shutdown Vesk"
// How long the installer waits for a running copy: ten looks a second apart,
// then two seconds more.
constexpr int INSTALL_QUIT_LOOKS = 10;
constexpr int INSTALL_QUIT_LOOK_MS = 1000;
constexpr int INSTALL_QUIT_AFTER_MS = 2000;

// The install folder for a chosen folder: "C:\Program Files" when empty, a
// backslash added unless it ends in one or a slash, then "Vesk". False (and
// `out` empty) when the result does not fit.
bool install_folder_complete(const char* chosen, char* out, size_t capacity);

// "%s\%s": a folder and a name. False when it does not fit.
bool install_path_join(const char* folder, const char* name, char* out, size_t capacity);

// The arguments of the shortcuts and of the started program.
const char* install_start_arguments(bool tray);

// True for a folder that is at once a directory, readable and writable (the
// run-time library's mode bits 0x4000, 0x100 and 0x80).
bool install_folder_usable(unsigned mode);
