// What the Setup dialog's controls hold, as plain values, and how they are
// filled from the settings and stored back by Apply. The window code only
// moves these values in and out of the controls.
#pragma once
#include <map>
#include <string>

// The pages, in the order of their tabs.
enum SetupPage {
  PAGE_ALERTS,
  PAGE_CLIENT,
  PAGE_DYNDNS,
  PAGE_EMAIL,
  PAGE_FILES,
  PAGE_HTTP,
  PAGE_LOGS,
  PAGE_MESSAGES,
  PAGE_REPLIES,
  PAGE_SERVER,
  SETUP_PAGE_COUNT
};

struct SetupPageInfo {
  const char* label;  // the tab's text
  int dialog;         // the page's dialog template
};
extern const SetupPageInfo SETUP_PAGES[SETUP_PAGE_COUNT];

enum class SetupKind {
  flag,    // a check box whose state is the setting
  bit,     // a check box that sets or clears one bit of the setting
  text,    // an edit field holding the setting
  number,  // an edit field holding a whole number within a range
  choice,  // a drop-down list whose item number is the setting
  other,   // filled and stored by rules of its own
};

// One control of a page and the setting behind it.
struct SetupField {
  SetupPage page;
  int control;
  SetupKind kind;
  int* value;                // flag, bit, number
  int bit;                   // bit
  char* text;                // text
  int limit;                 // text: most characters; number: 0
  bool masked;               // a password field
  int min, max;              // number, choice (0 and the last item's number)
  const char* name;          // number: how a refusal names the field
  const char* const* items;  // choice: the list's texts, ending with nullptr
};
extern const SetupField SETUP_FIELDS[];
extern const int SETUP_FIELD_COUNT;

// True for the fields that hold a text (edit fields), false for check boxes.
bool setup_field_is_text(const SetupField& field);
// The most characters a field takes (the number fields a few more than any
// number in range, so that a mistyped one is seen and refused).
int setup_field_limit(const SetupField& field);

// The drop-down lists: the field of a control, or nullptr when it is none.
const SetupField* setup_choice_field(int control);

// The controls' contents: edit texts, check-box states and the item numbers
// of the drop-down lists, by control id.
// "Accept WWW HTTP" (5318) is on two pages, always in the same state; it is
// here once.
struct SetupValues {
  std::map<int, std::string> texts;
  std::map<int, int> checks;
};

// The values the controls get when the dialog opens.
void setup_values_load(SetupValues* values);

// What an Apply did, and what the windows must do about it.
struct SetupPlan {
  bool refused = false;  // nothing was stored
  SetupPage page = PAGE_ALERTS;
  int control = 0;  // the field to show
  char message[320] = "";

  bool saved = false;         // the settings file was written
  bool url_refused = false;   // the URL path had not two "%": three beeps
  bool open_dyndns = false;   // DynaEnab became 2: post command 5001
  bool start_blink = false;   // BlinkIcon was turned on
  bool rebuild_menu = false;  // ServerPersist or the tray bit changed
  bool tray_changed = false;  // the System Tray bit of minimize_mode changed
  bool web_switch = false;    // the web server follows ServerHttp
  int old_server_http = 0;
  bool log_lines_changed = false;
  bool dyndns_changed = false;  // a DynDNS setting changed: the provider's stop is lifted
};

// Apply: checks the numbers and the pinned fingerprint (a bad one refuses the
// whole Apply), stores every value into its setting, lifts a dynamic-DNS
// provider's stop (DynaStop) when a DynDNS setting changed, and writes the
// settings file when a setting changed or `force_save` is set (the hit count
// was reset).
void setup_apply_values(const SetupValues& values, bool force_save, SetupPlan* plan);
