// Where a new note window goes: the stored placement of the first note,
// cascaded by one caption height per note already open.
#pragma once
#include <cstddef>

#include "core/globals.h"

// Size of the stored window placement (NoteWinPos): length, flags, show
// command, minimised and maximised positions, the normal rectangle.
constexpr size_t NOTE_PLACEMENT_SIZE = WINDOW_PLACEMENT_SIZE;

struct NoteRect {
  int left;
  int top;
  int right;
  int bottom;
};

// The normal rectangle of a stored placement; false when the placement does
// not carry its own length (44) or its rectangle is empty.
bool note_placement_rect(const unsigned char placement[NOTE_PLACEMENT_SIZE], NoteRect* rect);

// Writes the normal rectangle into a placement.
void note_placement_set_rect(unsigned char placement[NOTE_PLACEMENT_SIZE], const NoteRect& rect);

// Shifts `rect` down and right by `caption` once per note already open;
// whenever the bottom (right) would pass the screen's height (width), the
// top (left) starts again at 0. The size stays.
NoteRect note_cascade(NoteRect rect, int notes_open, int caption, int screen_width, int screen_height);
