// The DynDNS window's side of an update, recorded: "dyndns_list_entry"
// (text = the entry, value 1 for a result entry), "dyndns_list_clear",
// "dyndns_time_text".
#include "dyndns/dyndns_port.h"
#include "tests/fake/ui_fake.h"

void dyndns_list_clear(UiWindow) { ui_fake::record("dyndns_list_clear", "", ""); }

void dyndns_list_entry(UiWindow, const char* entry, bool result) {
  ui_fake::record("dyndns_list_entry", "", entry, result ? 1 : 0);
}

void dyndns_time_text(UiWindow, const char* text) { ui_fake::record("dyndns_time_text", "", text); }

UiWindow dyndns_identity_button() { return nullptr; }
