// The pane character format as the settings keep it (LocalChr, RemotChr):
// the 60-byte rich-edit character-format structure of the ANSI interface.
#pragma once
#include <cstdint>

struct ChatCharFormat {
  uint32_t size;  // 60
  uint32_t mask;
  uint32_t effects;
  int32_t height;  // twips
  int32_t offset;
  uint32_t colour;  // 0x00BBGGRR
  uint8_t charset;
  uint8_t pitch_and_family;
  char face[32];
  uint8_t padding[2];
};
static_assert(sizeof(ChatCharFormat) == 60, "the stored structure is 60 bytes");

constexpr uint32_t CHAT_FMT_BOLD = 0x1;
constexpr uint32_t CHAT_FMT_ITALIC = 0x2;
constexpr uint32_t CHAT_FMT_UNDERLINE = 0x4;
constexpr uint32_t CHAT_FMT_STRIKEOUT = 0x8;
constexpr uint32_t CHAT_FMT_CHARSET = 0x08000000;
constexpr uint32_t CHAT_FMT_OFFSET = 0x10000000;
constexpr uint32_t CHAT_FMT_FACE = 0x20000000;
constexpr uint32_t CHAT_FMT_COLOUR = 0x40000000;
constexpr uint32_t CHAT_FMT_SIZE = 0x80000000u;
// What the font chooser sets: size, colour, face, offset, character set and the four styles.
constexpr uint32_t CHAT_FMT_CHOOSER_MASK = CHAT_FMT_SIZE | CHAT_FMT_COLOUR | CHAT_FMT_FACE | CHAT_FMT_OFFSET |
                                           CHAT_FMT_CHARSET | CHAT_FMT_BOLD | CHAT_FMT_ITALIC | CHAT_FMT_UNDERLINE |
                                           CHAT_FMT_STRIKEOUT;
// The effects word that a stored format gets on reading back: the chooser's
// base without the styles, so face, size and colour come back but the styles
// do not.
constexpr uint32_t CHAT_FMT_READ_BACK_EFFECTS = 0xB8000030;

// 12 points, white.
ChatCharFormat chat_default_format();

// The format a pane starts with: the stored one (when `stored` read back
// whole) with its effects word replaced, else the default.
ChatCharFormat chat_start_format(const ChatCharFormat* stored, bool read_back);

// The format that the font chooser's choice gives the whole pane: the point
// size in tenths becomes twips (x 2), the styles as chosen.
ChatCharFormat chat_chosen_format(int point_size_tenths, uint32_t colour, uint8_t charset, uint8_t pitch,
                                  const char* face, bool bold, bool italic, bool underline, bool strikeout);

// The font chooser's starting height in logical units for a height in twips.
int chat_logical_height(int twips, int pixels_per_inch);
