// The native stand-in for the windows: every call of the UI port is recorded
// as an event, and calls that return a value take it from a script.
//
//   ui_fake::reset();
//   ui_fake::answer("alert_box", ID_YES);           // next alert_box returns 6
//   ui_fake::on_pump([&]{ net_close(&rec.sock); }); // ui_pump closes the socket
//   ... run the logic ...
//   EXPECT_TRUE(ui_fake::saw("alert_box", "Could Not Connect"));
//
// Thread-safe: answering threads and listeners call the port too.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ui_fake {

struct Event {
  std::string what;     // the port function, e.g. "alert_box"
  std::string caption;  // caption, file name or other short argument
  std::string text;     // the text shown
  long value = 0;       // template id, icon id or another number
};

void reset();
std::vector<Event> events();
std::vector<Event> events_of(const std::string& what);
void record(const std::string& what, const std::string& caption, const std::string& text, long value = 0);

// Queues the result of the next call of `what`; unscripted calls get the fallback.
void answer(const std::string& what, long result);
long next_answer(const std::string& what, long fallback);

// Runs inside every ui_pump() until replaced; reset() clears it.
void on_pump(std::function<void()> hook);
void run_pump_hook();

// True when an event of `what` has a text (or caption) containing `part`.
bool saw(const std::string& what, const std::string& part = "");
size_t count(const std::string& what);

}  // namespace ui_fake
