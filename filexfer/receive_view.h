// What the receiving side shows in its window (303). The window file
// implements these; native tests record them.
#pragma once
#include <cstdint>

#include "core/globals.h"

struct TreeItem;
struct ReceiveTree;

// 5043, the guide text.
void receive_view_guide(UiWindow window, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// 5041: a new range (position 0), or a position.
void receive_view_progress_range(UiWindow window, uint32_t maximum);
void receive_view_progress_pos(UiWindow window, uint32_t position);
// 5129 "%u%%" and 5057 "%lu cps.".
void receive_view_percent(UiWindow window, uint32_t percent);
void receive_view_rate(UiWindow window, uint32_t rate);
// 5055 and 5056.
void receive_view_selection(UiWindow window, uint32_t count, uint64_t bytes);
// Enables or disables a control of the window.
void receive_view_enable(UiWindow window, int control, bool on);
// The item is about to leave the model: take it out of the control.
void receive_view_item_deleted(UiWindow window, TreeItem* item);
// While files pass one after another the tree is not repainted after each
// (off), only when asked (a refresh moment) and again for good (on).
enum TreePaint { TREE_PAINT_OFF, TREE_PAINT_NOW, TREE_PAINT_ON };
void receive_view_tree_paint(UiWindow window, TreePaint paint);
// The model's images changed: show them.
void receive_view_images(UiWindow window, ReceiveTree* tree);
