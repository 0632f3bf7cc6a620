// Tips: one-line texts per control id, read from "vesktips" plus a language
// extension in the current folder. The same file holds a few message texts.
#pragma once
#include <cstdio>

#include "core/globals.h"

// Language state of one lookup: 0 not yet chosen, -1 no file, otherwise the
// primary-language number (7 German, 9 English, 10 Spanish, 12 French).
constexpr int LANGUAGE_UNCHOSEN = 0;
constexpr int LANGUAGE_NONE = -1;
constexpr int LANGUAGE_ENGLISH = 9;

// The message texts kept in the tips file.
constexpr int TIP_HELP_BUTTON = 15300;      // help asked on a "?" button itself
constexpr int TIP_LOG_SAVE_CUT = 15311;     // Log Save: the list was truncated
constexpr int TIP_LOG_SAVE_FILTER = 15312;  // Log Save: a view filter is set
constexpr int TIP_EDITOR_NO_FILE = 15313;   // the editor was asked to open no file

// The extension of a language number (".eng" for every unknown one).
const char* tips_extension(int language);

// Opens a text file for reading (binary). With state 0 the bare name is tried
// first. Otherwise, or when it is missing, the state (or the user's locale
// when 0) picks the extension; the chosen number is stored back. A name
// longer than 259 characters sets the state to -1. nullptr on failure.
FILE* tips_open(const char* name, int* state);

// Finds the tip of an id; copies at most `length` - 1 characters into
// `buffer` and, when `control` is given, sets it as the control's text.
// Returns the tip's length (0 when not found; no file leaves the control
// unchanged). With neither a control nor a usable buffer it does nothing.
int tips_lookup(UiWindow control, int id, char* buffer, int length);

// Translates the escapes \a \f \n \r \t of a tip text; any other backslash
// stays with the character after it. Copies up to CR, LF or the end, at most
// `capacity` - 1 characters; returns the length written.
size_t tips_unescape(const char* text, char* out, size_t capacity);
