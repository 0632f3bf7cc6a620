// Placement of new note windows; see popnote_place.h.
#include "notes/popnote_place.h"

#include <cstdint>

namespace {

// Three 4-byte fields and two 8-byte points: 3 * 4 + 2 * 8 = 28.
constexpr size_t RECT_OFFSET = 28;  // after length, flags, show command and two points

int32_t get32(const unsigned char* p) {
  // Each byte is widened to unsigned before the shift, as a high byte of 0x80 or more would
  // overflow a signed int.
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}

void put32(unsigned char* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// One step along one axis.
void shift(int* low, int* high, int by, int limit) {
  *low += by;
  *high += by;
  if (*high > limit) {
    *high -= *low;
    *low = 0;
  }
}

}  // namespace

bool note_placement_rect(const unsigned char placement[NOTE_PLACEMENT_SIZE], NoteRect* rect) {
  if (!placement || !rect) return false;
  // An all-zero placement fails here, because its length field is 0.
  if (get32(placement) != static_cast<int32_t>(NOTE_PLACEMENT_SIZE)) return false;
  const unsigned char* r = placement + RECT_OFFSET;
  // Read into a local first, so the caller's rectangle stays untouched when the check below fails.
  NoteRect read{get32(r), get32(r + 4), get32(r + 8), get32(r + 12)};
  if (read.right <= read.left || read.bottom <= read.top) return false;
  *rect = read;
  return true;
}

// Changes only the 16 bytes of the rectangle; length, flags, show command and points are left to
// the caller.
void note_placement_set_rect(unsigned char placement[NOTE_PLACEMENT_SIZE], const NoteRect& rect) {
  unsigned char* r = placement + RECT_OFFSET;
  put32(r, rect.left);
  put32(r + 4, rect.top);
  put32(r + 8, rect.right);
  put32(r + 12, rect.bottom);
}

// The axes wrap independently. With caption 20, height 700 and a rectangle from 100 to 600, five
// open notes give 200 to 700, which still fits; a sixth would give 720, so it becomes 0 to 500.
NoteRect note_cascade(NoteRect rect, int notes_open, int caption, int screen_width, int screen_height) {
  for (int i = 0; i < notes_open; ++i) {
    shift(&rect.top, &rect.bottom, caption, screen_height);
    shift(&rect.left, &rect.right, caption, screen_width);
  }
  return rect;
}
