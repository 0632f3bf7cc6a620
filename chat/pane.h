// Applying received or typed text to a chat pane.
#pragma once
#include "chat/chat_port.h"

// Clears the pane for a lone 0x0C; else beeps once for any 0x07 (removed),
// records the text while recording at plain levels, lets each 0x08 delete the
// character before it (of the piece, or of the pane when the piece has none
// left) and inserts the rest at the end.
void pane_apply(ChatPane pane, const char* text, int length);
