// The chat window's layout rules.
#include "chat/chat_window_layout.h"

ChatLayout chat_layout(int client_width, int client_height, int* split) {
  const int half = (client_height - CHAT_STATUS_HEIGHT) / 2;
  int s = *split;
  // The split is the divider's offset from the middle. With a client height of 214, half is 100
  // and the split stays within -97 to 94.
  if (s - 3 < -half) s = 3 - half;
  if (s + 6 > half) s = half - 6;
  *split = s;
  ChatLayout l;
  l.local = ChatPaneRect{0, 0, client_width, half + s};
  l.remote = ChatPaneRect{0, half + s + CHAT_DIVIDER, client_width, half - s - CHAT_DIVIDER};
  l.status = ChatPaneRect{0, client_height - CHAT_STATUS_HEIGHT, client_width, CHAT_STATUS_HEIGHT};
  return l;
}

int chat_drag_split(int split, int previous_y, int y) {
  // Positions arrive as unsigned 16-bit words, so one above the window's top wraps to beyond
  // 0x7FFF.
  if (y > 0x7fff || previous_y > 0x7fff || y == previous_y) return split;
  return split + (y - previous_y);
}

int chat_cascade_offset(int border_height, int caption_height, int open_count) {
  if (open_count < 1) return 0;
  return (border_height + caption_height) * (open_count - 1);
}
