// The rules of the Setup dialog that need no window: enabling, spin steps,
// number checks, the mail address split and join, the incoming-files folder,
// and which bits of a setting the dialog leaves alone.
#pragma once
#include <cstddef>

// Ranges of the number fields.
constexpr int SETUP_SECONDS_MIN = 0;
constexpr int SETUP_SECONDS_MAX = 3600;
constexpr int SETUP_SECONDS_STEP = 15;
constexpr int SETUP_BUFFER_MIN = 256;
constexpr int SETUP_BUFFER_MAX = 32767;
constexpr int SETUP_BUFFER_STEP = 256;
constexpr int SETUP_LINES_MIN = 1;
constexpr int SETUP_LINES_MAX = 32767;
constexpr int SETUP_PORT_MIN = 1;
constexpr int SETUP_PORT_MAX = 65535;

// The HTTP page: which controls are enabled for the two boxes' states.
struct HttpEnabling {
  bool log_headers;   // 5325
  bool redirect_box;  // 5334
  bool redirect_url;  // 5333
  bool files;         // 5319, 5328, 5321 and their pickers
};
HttpEnabling setup_http_enabling(bool accept_www, bool redirect);

// One click of a spin; `delta` is the click's direction (> 0 up). The value
// moves by `step` and stays within min..max.
int setup_spin_step(int value, int delta, int step, int min, int max);
// The buffer-size spin: from a multiple of 256 by 256, from any other value to
// the next multiple of 256 in the click's direction, within 256..32767.
int setup_buffer_step(int value, int delta);
// The buffer size when its field loses the focus: below 256 it becomes 256,
// above 32,766 it becomes 32,767.
int setup_buffer_clamp(int value);

// Reads a whole unsigned decimal number (blanks around it allowed) within
// min..max. False for anything else: empty, signs, letters, overflow.
bool setup_parse_number(const char* text, int min, int max, int* out);
// The leading number of a field for a spin click: what a spin starts from
// when the field holds no number is `fallback`.
int setup_spin_value(const char* text, int fallback);

// EmailAddr into its two fields (at most 64 characters each): with a "<", the
// tidied text before it is the name and the text after it up to ">" the
// address; otherwise the whole value is the address.
constexpr int SETUP_EMAIL_PART = 64;
void setup_email_split(const char* email, char* name, size_t name_size, char* address, size_t address_size);
// The two fields (tidied) into EmailAddr: "\"name\"<address>" when both are
// there, else the two joined.
void setup_email_join(const char* name, const char* address, char* out, size_t size);

// A name or address part that can be stored and read back: no "<" or ">",
// which would split EmailAddr in the wrong place when it is read again.
bool setup_email_part_ok(const char* part);

// The incoming-files folder as stored: blanks around it dropped; a folder ends
// with exactly one backslash (the receive window appends names to it without
// a separator). An empty field stays empty. False when the result does not fit.
bool setup_folder_normalise(const char* typed, char* out, size_t size);

// An integer setting after Apply: the bits the dialog shows (`shown`) come
// from `bits`, every other bit is kept from `old_value`.
int setup_merge_bits(int old_value, int shown, int bits);

// The number of "%" characters in a text (the URL path needs exactly two).
int setup_percent_count(const char* text);

// The DynDNS switch: its text for a state 0, 1 or 2.
const char* setup_dyndns_text(int state);

// "Reset Hitcount %12ld".
void setup_hitcount_label(long hits, char* out, size_t size);
