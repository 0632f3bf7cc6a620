// The native stand-in for the open-connection dialog as placing a call sees
// it (calls/place_port.h). Every call is recorded in ui_fake:
//   "place_status" (text), "place_busy", "place_minimize", "place_restore",
//   "place_end" (value = result), "place_verify" (scripted, default 5231),
//   "place_timer_start", "place_timer_stop", "place_flash",
//   "open_connection_enable".
// The To text is whatever the test sets with place_fake::set_target.
#pragma once
#include <string>

namespace place_fake {

void set_target(const std::string& to);
// The last status text shown ("" before any).
std::string status();

}  // namespace place_fake
