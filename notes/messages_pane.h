// The Messages window's pane as the portable store code sees it. The Windows
// build writes to the rich-edit pane; the native build keeps the text in memory.
#pragma once
#include <string>

// Puts the caret at the end, inserts the text and scrolls it into view.
void messages_pane_append(const char* text, int length);
// Empties the pane (and its undo buffer).
void messages_pane_clear();
// Switches redrawing off (false) or back on with a repaint (true).
void messages_pane_redraw(bool on);
// The whole text of the pane.
std::string messages_pane_text();
