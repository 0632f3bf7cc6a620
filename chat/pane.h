// Applying received or typed text to a chat pane.
#pragma once
#include "chat/chat_port.h"

// A pane keeps at most this much of the most recent text: a peer that pours
// megabytes into a chat costs the oldest text, never the program's memory.
constexpr int CHAT_PANE_LIMIT = 64 * 1024;
// When the limit is reached the pane is cut back to this, so that cutting is
// rare rather than done for every piece.
constexpr int CHAT_PANE_KEEP = 48 * 1024;

// Clears the pane for a lone 0x0C; else beeps once for any 0x07 (removed),
// records the text while recording at plain levels, lets each 0x08 delete the
// character before it (of the piece, or of the pane when the piece has none
// left) and inserts the rest at the end, dropping the oldest text beyond
// CHAT_PANE_LIMIT.
void pane_apply(ChatPane pane, const char* text, int length);
