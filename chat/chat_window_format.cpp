// Character formats of the chat panes.
#include "chat/chat_window_format.h"

#include <cstdio>
#include <cstring>

#include "chat/chat_window_texts.h"

ChatCharFormat chat_default_format() {
  ChatCharFormat f;
  memset(&f, 0, sizeof f);
  f.size = sizeof f;
  f.mask = CHAT_FMT_SIZE | CHAT_FMT_COLOUR;
  f.height = 240;
  f.colour = CHAT_TEXT_WHITE;
  return f;
}

// The changes are made to a copy, so the stored structure stays as it was.
ChatCharFormat chat_start_format(const ChatCharFormat* stored, bool read_back) {
  if (!stored || !read_back) return chat_default_format();
  ChatCharFormat f = *stored;
  f.size = sizeof f;
  f.effects = CHAT_FMT_READ_BACK_EFFECTS;
  // Stored bytes may fill the whole array, so the last one is forced to zero to keep the name
  // terminated.
  f.face[sizeof f.face - 1] = '\0';
  return f;
}

ChatCharFormat chat_chosen_format(int point_size_tenths, uint32_t colour, uint8_t charset, uint8_t pitch,
                                  const char* face, bool bold, bool italic, bool underline, bool strikeout) {
  ChatCharFormat f;
  memset(&f, 0, sizeof f);
  f.size = sizeof f;
  f.mask = CHAT_FMT_CHOOSER_MASK;
  f.effects = (bold ? CHAT_FMT_BOLD : 0) | (italic ? CHAT_FMT_ITALIC : 0) | (underline ? CHAT_FMT_UNDERLINE : 0) |
              (strikeout ? CHAT_FMT_STRIKEOUT : 0);
  // A twip is a twentieth of a point: 120 tenths (12 points) becomes 240.
  f.height = point_size_tenths * 2;
  f.colour = colour;
  f.charset = charset;
  f.pitch_and_family = pitch;
  snprintf(f.face, sizeof f.face, "%s", face ? face : "");
  return f;
}

// 240 twips at 96 pixels per inch gives -16. In a Windows LOGFONT a negative height means
// character height, not cell height.
int chat_logical_height(int twips, int pixels_per_inch) { return -(twips * pixels_per_inch) / 1440; }
