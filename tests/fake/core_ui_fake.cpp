// Fake implementations of the core UI port (core/ui_port.h).
#include <cstdarg>
#include <cstdio>

#include "core/ui_port.h"
#include "tests/fake/ui_fake.h"

// Turns message boxes, sounds, help and launched programs into ui_fake events, so logic runs
// without windows or waiting. Unscripted, a question box answers ID_NO and other boxes ID_OH. The
// event's value packs template and icon: template 12 with icon 3 gives 12003.
int alert_box(int dialog_template, UiWindow, int icon, const char* caption, const char* text) {
  ui_fake::record("alert_box", caption ? caption : "Vesk", text ? text : "", dialog_template * 1000 + icon);
  long fallback = dialog_template == TEMPLATE_QUESTION ? ID_NO : ID_OH;
  return static_cast<int>(ui_fake::next_answer("alert_box", fallback));
}

// Records no event; it runs the test's hook, which can change state while the logic under test
// waits.
void ui_pump() { ui_fake::run_pump_hook(); }

void ui_notify_main() { ui_fake::record("ui_notify_main", "", ""); }

void ui_play_sound(const char* file) { ui_fake::record("ui_play_sound", file ? file : "", ""); }

void set_window_textf(UiWindow window, const char* fmt, ...) {
  char text[8192];
  va_list args;
  va_start(args, fmt);
  // Longer text is cut to 8191 characters plus the terminating NUL.
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  ui_fake::record("set_window_text", "", text, reinterpret_cast<long>(window));
}

void help_at(UiWindow, int id, int centred) { ui_fake::record("help_at", centred ? "centred" : "", "", id); }

void help_centred_later(int id) { ui_fake::record("help_centred_later", "centred", "", id); }

// Reports that no placement is available and leaves the caller's 44 bytes unwritten.
bool ui_window_placement(UiWindow, unsigned char[44]) { return false; }

// The program's command line is the event's text; the result is scripted (0 = ran).
int run_and_wait(UiWindow, const char* command) {
  ui_fake::record("run_and_wait", "", command ? command : "");
  return static_cast<int>(ui_fake::next_answer("run_and_wait", 0));
}

void shell_open(UiWindow, const char* target) { ui_fake::record("shell_open", "", target ? target : ""); }
