// The Messages window's pane as the portable store code sees it. The Windows
// build writes to the rich-edit pane on the window's thread; the native build
// keeps the text in memory.
#pragma once
#include <string>

// The store has new text for the pane: asks the window's thread to take it
// (message_store_take_new). Never waits for the window; safe from any thread.
void messages_pane_wake();
// Fills the pane again with the newest page of the store (window's thread).
void messages_pane_reload();
// Empties the pane (and its undo buffer).
void messages_pane_clear();
// The whole text of the pane.
std::string messages_pane_text();
