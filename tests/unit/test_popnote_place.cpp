// Where new note windows go: the first note's stored placement, cascaded.
#include <gtest/gtest.h>

#include <cstring>

#include "notes/popnote_place.h"

namespace {

bool same(const NoteRect& a, const NoteRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(NotePlacement, CascadeTable) {
  struct Case {
    NoteRect stored;
    int open;
    NoteRect expected;
  } cases[] = {
      {{100, 100, 250, 250}, 0, {100, 100, 250, 250}},
      {{100, 100, 250, 250}, 1, {120, 120, 270, 270}},
      {{100, 100, 250, 250}, 3, {160, 160, 310, 310}},
      // Down to the bottom: the top starts again at 0, the left goes on.
      {{100, 540, 250, 590}, 1, {120, 0, 270, 50}},
      {{100, 540, 250, 580}, 1, {120, 560, 270, 600}},  // touching the edge is still inside
      {{100, 540, 250, 580}, 2, {140, 0, 290, 40}},
      // Right edge likewise, with the size kept.
      {{700, 10, 790, 60}, 1, {0, 30, 90, 80}},
      {{700, 10, 790, 60}, 2, {20, 50, 110, 100}},
      // A window taller than the screen stays at the top.
      {{0, 0, 100, 900}, 2, {40, 0, 140, 900}},
  };
  for (const auto& c : cases) {
    NoteRect got = note_cascade(c.stored, c.open, 20, 800, 600);
    EXPECT_TRUE(same(got, c.expected)) << c.open << ": " << got.left << "," << got.top << "," << got.right << ","
                                       << got.bottom;
  }
}

TEST(NotePlacement, RectangleOfTheStoredStructure) {
  unsigned char placement[NOTE_PLACEMENT_SIZE];
  memset(placement, 0, sizeof placement);
  NoteRect rect{0, 0, 0, 0};
  EXPECT_FALSE(note_placement_rect(placement, &rect)) << "no length: nothing stored";

  placement[0] = 44;
  note_placement_set_rect(placement, NoteRect{-20, 30, 300, 400});
  ASSERT_TRUE(note_placement_rect(placement, &rect));
  EXPECT_TRUE(same(rect, NoteRect{-20, 30, 300, 400}));
  // Little-endian 32-bit fields from byte 28 on, as the window placement has them.
  EXPECT_EQ(placement[28], 0xec);
  EXPECT_EQ(placement[31], 0xff);
  EXPECT_EQ(placement[32], 30);

  note_placement_set_rect(placement, NoteRect{10, 10, 10, 50});
  EXPECT_FALSE(note_placement_rect(placement, &rect)) << "an empty rectangle places nothing";
}
