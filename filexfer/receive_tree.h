// The model behind the receive window's tree: the sender's host as the root,
// the folders and files of the list below it, each with its tag (bit 31
// ticked, bits 0..30 the entry number of a file) and one of five images.
// The window mirrors it into its tree control. A sender decides its shape,
// so nothing here recurses: deep trees are walked with explicit stacks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t TREE_TICKED = 0x80000000u;
constexpr uint32_t TREE_ENTRY_MASK = 0x7fffffffu;
constexpr uint32_t TREE_ALL_TICKED = 0x80000000u;  // in tree_walk's result

// A path of the platform's longest (32,767 characters) holds at most this many
// folders and a file: one character and a separator each.
constexpr size_t TREE_DEPTH_MAX = 16383;
// The items a list may make in all (a 32-bit process must stay well clear of
// its address space, and the control mirrors only what is opened).
constexpr size_t TREE_ITEMS_MAX = 250000;

// The five images.
enum TreeImage { IMAGE_FILE = 0, IMAGE_FILE_TICKED = 1, IMAGE_FOLDER = 2, IMAGE_FOLDER_ALL = 3, IMAGE_FOLDER_SOME = 4 };

// tree_walk flags
constexpr int WALK_SIBLINGS = 1;
constexpr int WALK_IMAGES = 2;

struct TreeItem {
  char* text = nullptr;   // owned: the sender's name
  char* local = nullptr;  // owned: the name it is stored under when its safe name collides; else null
  char* label = nullptr;  // owned: what the control shows when it is more than the name ("name: note"); else null
  uint32_t tag = 0;
  int image = IMAGE_FILE;
  int image_shown = -1;    // what the control shows; the window keeps it
  void* handle = nullptr;  // the control's item
  bool filled = false;     // the control holds this item's children (the window keeps it)
  TreeItem* parent = nullptr;
  std::vector<TreeItem*> children;  // in the control's order
};

struct TreeIndex;  // the lookup of a list being loaded

struct ReceiveTree {
  TreeItem* root = nullptr;
  size_t items = 0;  // below the root
  std::unique_ptr<TreeIndex> index;
  ReceiveTree();
  ~ReceiveTree();
};

// Why a path was not merged.
enum TreeAddResult { TREE_ADDED = 0, TREE_NO_NAME, TREE_TOO_DEEP, TREE_FULL, TREE_NO_MEMORY };

// Makes the root with the sender's host name; false when memory ran out.
bool tree_init(ReceiveTree* tree, const char* host);
void tree_free(ReceiveTree* tree);

// Merges a path into the tree: split at every run of \ and /, components
// that name nothing (empty, only dots and blanks) dropped. Mode 1 inserts
// what is missing (the last component gets the entry number, a parent the
// folder image), mode 0 only looks up. Returns the last component's item, or
// nullptr (nothing found, or refused: *why, when given, says why).
TreeItem* tree_add_path(int mode, ReceiveTree* tree, const char* path, uint32_t entry, TreeAddResult* why = nullptr);

// A list is loaded between these two: inserting then costs no sorted insert
// (children are found through an index and sorted once at the end).
void tree_load_begin(ReceiveTree* tree);
void tree_load_end(ReceiveTree* tree);

// Visits items (children before the item itself, so the visitor may delete
// the item it is given). Returns the ticked file count, with TREE_ALL_TICKED
// when every file walked is ticked.
using TreeVisitor = void (*)(ReceiveTree* tree, TreeItem* item, void* arg, TreeItem* extra);
uint32_t tree_walk(int flags, ReceiveTree* tree, TreeItem* start, TreeVisitor visitor, void* arg, TreeItem* extra);

// Ticks the item and everything below it, or clears them all when it is
// ticked; then refreshes every image.
void tree_toggle(ReceiveTree* tree, TreeItem* item);

// The ticked files and their bytes (sizes indexed by entry number).
void tree_ticked_totals(ReceiveTree* tree, const std::vector<uint64_t>& sizes, uint32_t* count, uint64_t* bytes);

// Removes an item and everything below it.
void tree_delete(ReceiveTree* tree, TreeItem* item);

// The item's local relative path from the stop item down, each component in
// its safe form (safe_path.h, or its distinct local name), joined with
// `separator`. Returns the length, or 0 when it does not fit.
size_t relative_path(const TreeItem* item, const TreeItem* stop, char separator, char* out, size_t capacity);

// Shows "name: note" for the item (what of it is here already).
void tree_set_note(TreeItem* item, const char* note);
inline const char* tree_label(const TreeItem* item) { return item->label ? item->label : item->text; }

// The name an item is stored under, before the safe-name rules.
inline const char* tree_local_name(const TreeItem* item) { return item->local ? item->local : item->text; }
inline uint32_t tree_entry(const TreeItem* item) { return item->tag & TREE_ENTRY_MASK; }
inline bool tree_ticked(const TreeItem* item) { return (item->tag & TREE_TICKED) != 0; }
