// Help texts: entries of "veskhelp" plus a language extension in the current
// folder, shown in the help popup.
#pragma once
#include <cstddef>

constexpr int HELP_INTRO = 12345;          // the introduction at start-up
constexpr int HELP_DYNDNS_UNLOCK = 12346;  // the dynamic-DNS fields were unlocked
constexpr int HELP_POPNOTE = 12347;        // F1 in a popnote
constexpr size_t HELP_TEXT_SIZE = 8192;    // texts are cut at 8,191 characters

// The help popup's own dialog and text controls.
constexpr int HELP_DIALOG = 306;
constexpr int HELP_TEXT_CENTRED = 5100;
constexpr int HELP_TEXT_LEFT = 5101;

// True for requests about the popup itself, which are ignored.
bool help_request_ignored(int id);

// Finds the help text of an id: the "?" buttons 5116, 5117 and 5138 get the
// tips entry 15300; other ids their help-file entry ("@id" centred, "@id-"
// left-aligned), retried in English; a missing entry gets a text saying so.
// Copies at most `capacity` - 1 characters; returns the length and whether
// the text is centred.
size_t help_text_lookup(int id, char* out, size_t capacity, bool* centred);

// Searches one help file's contents for an id's entry. Returns 1 when found
// (text in `out`, cut at `capacity` - 1 characters), else 0.
int help_text_search(const char* contents, size_t size, int id, char* out, size_t capacity, bool* centred);
