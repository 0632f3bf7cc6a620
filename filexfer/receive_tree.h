// The model behind the receive window's tree: the sender's host as the root,
// the folders and files of the list below it, each with its tag (bit 31
// ticked, bits 0..30 the entry number of a file) and one of five images.
// The window mirrors it into its tree control.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t TREE_TICKED = 0x80000000u;
constexpr uint32_t TREE_ENTRY_MASK = 0x7fffffffu;
constexpr uint32_t TREE_ALL_TICKED = 0x80000000u;  // in tree_walk's result

// The five images.
enum TreeImage { IMAGE_FILE = 0, IMAGE_FILE_TICKED = 1, IMAGE_FOLDER = 2, IMAGE_FOLDER_ALL = 3, IMAGE_FOLDER_SOME = 4 };

// tree_walk flags
constexpr int WALK_SIBLINGS = 1;
constexpr int WALK_IMAGES = 2;

struct TreeItem {
  char* text = nullptr;  // owned
  uint32_t tag = 0;
  int image = IMAGE_FILE;
  int image_shown = -1;    // what the control shows; the window keeps it
  void* handle = nullptr;  // the control's item
  TreeItem* parent = nullptr;
  std::vector<TreeItem*> children;  // in the control's order
};

struct ReceiveTree {
  TreeItem* root = nullptr;
};

// Makes the root with the sender's host name; false when memory ran out.
bool tree_init(ReceiveTree* tree, const char* host);
void tree_free(ReceiveTree* tree);

// Merges a path into the tree: split at every run of \ and /, components
// that name nothing (empty, only dots and blanks) dropped. Mode 1 inserts
// what is missing (the last component gets the entry number, a parent the
// folder image), mode 0 only looks up. Returns the last component's item, or
// nullptr (nothing found, or a path without any name).
TreeItem* tree_add_path(int mode, ReceiveTree* tree, const char* path, uint32_t entry);

// Visits items (children before the item itself, so the visitor may delete
// the item it is given). Returns the ticked file count, with TREE_ALL_TICKED
// when every file walked is ticked.
using TreeVisitor = void (*)(ReceiveTree* tree, TreeItem* item, void* arg, TreeItem* extra);
uint32_t tree_walk(int flags, ReceiveTree* tree, TreeItem* start, TreeVisitor visitor, void* arg, TreeItem* extra);

// Ticks the item and everything below it, or clears them all when it is
// ticked; then refreshes every image.
void tree_toggle(ReceiveTree* tree, TreeItem* item);

// The ticked files and their bytes (sizes indexed by entry number).
void tree_ticked_totals(ReceiveTree* tree, const std::vector<uint32_t>& sizes, uint32_t* count, uint64_t* bytes);

// Removes an item and everything below it.
void tree_delete(ReceiveTree* tree, TreeItem* item);

// The item's local relative path from the stop item down, each component in
// its safe form (safe_path.h), joined with `separator`. Returns the length,
// or 0 when it does not fit.
size_t relative_path(const TreeItem* item, const TreeItem* stop, char separator, char* out, size_t capacity);

inline uint32_t tree_entry(const TreeItem* item) { return item->tag & TREE_ENTRY_MASK; }
inline bool tree_ticked(const TreeItem* item) { return (item->tag & TREE_TICKED) != 0; }
