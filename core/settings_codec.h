// The two value encodings of the settings file that are more than plain text.
//
// Escaped text: BEL, TAB, LF, VT, FF, CR and backslash are written as "\a",
// "\t", "\n", "\v", "\f", "\r", "\\", so that a multi-line text fits on one
// line. Reading turns those back; a backslash before any other character is
// dropped (the character stays), and a backslash at the very end ends the text.
//
// Scrambled text: passwords are not stored in the clear. Each byte is mixed
// with a byte derived from the server and user names and written as three
// octal digits. This hides a password from a casual look at the file; it is
// not encryption.
#pragma once

// Both return the length written; `out` always ends in a NUL. The output is
// cut at a whole character so that nothing half-encoded is written.
int settings_escape(const char* text, char* out, int capacity);
int settings_unescape(const char* value, char* out, int capacity);

// The mixing byte for a server and user name (an empty name is replaced by a
// fixed text of its own).
unsigned char settings_scramble_key(const char* server, const char* user);
int settings_scramble(const char* password, const char* server, const char* user, char* out, int capacity);
int settings_unscramble(const char* value, const char* server, const char* user, char* out, int capacity);

// True when `value` is made only of octal digits in whole groups of three, as
// settings_scramble writes it (the empty value included).
bool settings_is_scrambled(const char* value);
