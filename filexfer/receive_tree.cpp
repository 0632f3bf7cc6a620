/*
 * Keeps the offered files as a tree of items that own their text and the items below them, with
 * children sorted by name. tree_init has to make the root before tree_add_path can merge paths
 * into it. Ticks and entry numbers share each item's tag, and tree_walk is the common traversal
 * through which images, totals and the copy pass read or delete items. relative_path leads back
 * from an item to a local path.
 */
#include "filexfer/receive_tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filexfer/safe_path.h"

namespace {

char* copy_text(const char* text, size_t length) {
  char* copy = static_cast<char*>(malloc(length + 1));
  if (!copy) return nullptr;
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The control's sort order: ignoring case first, then exactly, so that names
// that differ only in case keep a fixed order.
int compare_names(const char* a, const char* b) {
  // Unsigned bytes put characters above 127 after ASCII. Readme and readme tie when folded, and
  // strcmp then puts Readme first, as R is 82 and r is 114.
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (; *x && fold(*x) == fold(*y); ++x, ++y) {
  }
  if (fold(*x) != fold(*y)) return fold(*x) < fold(*y) ? -1 : 1;
  return strcmp(a, b);
}

// The child with exactly this name, or where it would go.
std::vector<TreeItem*>::iterator find_child(TreeItem* parent, const char* name, bool* found) {
  // lower_bound relies on the children being sorted by compare_names, which tree_add_path keeps up
  // by inserting at the returned position.
  auto it = std::lower_bound(parent->children.begin(), parent->children.end(), name,
                             [](const TreeItem* item, const char* key) { return compare_names(item->text, key) < 0; });
  *found = it != parent->children.end() && strcmp((*it)->text, name) == 0;
  return it;
}

void free_item(TreeItem* item) {
  for (TreeItem* child : item->children) free_item(child);
  free(item->text);
  delete item;
}

// Folders carry the tick bit too, and the entry number in the low bits is left as it is.
void set_ticked(TreeItem* item, bool on) {
  item->tag = on ? (item->tag | TREE_TICKED) : (item->tag & ~TREE_TICKED);
  for (TreeItem* child : item->children) set_ticked(child, on);
}

struct Totals {
  const std::vector<uint32_t>* sizes;
  uint32_t count;
  uint64_t bytes;
};

void add_ticked(ReceiveTree*, TreeItem* item, void* arg, TreeItem*) {
  Totals* t = static_cast<Totals*>(arg);
  const uint32_t entry = tree_entry(item);
  if (!item->children.empty() || !tree_ticked(item) || entry == 0) return;
  t->count += 1;
  // An entry beyond the size table still counts as a file but adds no bytes.
  if (entry < t->sizes->size()) t->bytes += (*t->sizes)[entry];
}

}  // namespace

bool tree_init(ReceiveTree* tree, const char* host) {
  tree_free(tree);
  TreeItem* root = new TreeItem;
  root->text = copy_text(host, strlen(host));
  if (!root->text) {
    delete root;
    return false;
  }
  root->image = IMAGE_FOLDER;
  tree->root = root;
  return true;
}

void tree_free(ReceiveTree* tree) {
  if (tree->root) free_item(tree->root);
  tree->root = nullptr;
}

TreeItem* tree_add_path(int mode, ReceiveTree* tree, const char* path, uint32_t entry) {
  TreeItem* current = tree->root;
  if (!current) return nullptr;
  bool named = false;
  const char* p = path;
  while (*p) {
    while (*p == '\\' || *p == '/') ++p;
    const char* end = p;
    while (*end && *end != '\\' && *end != '/') ++end;
    const size_t length = static_cast<size_t>(end - p);
    const bool last = *end == '\0' || end[strspn(end, "\\/")] == '\0';
    if (length > 0 && !safe_component_dropped(p, length)) {
      char* name = copy_text(p, length);
      if (!name) return nullptr;
      bool found = false;
      auto at = find_child(current, name, &found);
      if (found) {
        free(name);
        current = *at;
      } else {
        if (mode == 0) {
          free(name);
          return nullptr;
        }
        TreeItem* item = new TreeItem;
        item->text = name;
        item->parent = current;
        current->children.insert(at, item);
        current->image = IMAGE_FOLDER;
        current = item;
      }
      named = true;
    }
    if (last) break;
    p = end;
  }
  if (!named) return nullptr;
  // An existing tick survives, and when a path arrives twice the later entry number replaces the
  // earlier one.
  if (mode == 1) current->tag = (current->tag & TREE_TICKED) | (entry & TREE_ENTRY_MASK);
  return current;
}

uint32_t tree_walk(int flags, ReceiveTree* tree, TreeItem* start, TreeVisitor visitor, void* arg, TreeItem* extra) {
  if (!start) return TREE_ALL_TICKED;
  // The list is a copy because a visitor may delete the current item, which erases it from the
  // parent's children while this loop runs.
  std::vector<TreeItem*> items;
  if ((flags & WALK_SIBLINGS) && start->parent) {
    auto& siblings = start->parent->children;
    items.assign(std::find(siblings.begin(), siblings.end(), start), siblings.end());
  } else {
    items.push_back(start);
  }
  uint32_t count = 0;
  bool all = true;
  for (TreeItem* item : items) {
    if (!item->children.empty()) {
      const uint32_t below = tree_walk(flags | WALK_SIBLINGS, tree, item->children.front(), visitor, arg, extra);
      const uint32_t ticked = below & ~TREE_ALL_TICKED;
      count += ticked;
      // A folder with 3 files, 2 of them ticked, gets 2 from below and the partly ticked image;
      // with all 3 ticked it gets 0x80000003 and the full one.
      const bool full = (below & TREE_ALL_TICKED) && ticked > 0;
      if (flags & WALK_IMAGES) item->image = full ? IMAGE_FOLDER_ALL : (ticked == 0 ? IMAGE_FOLDER : IMAGE_FOLDER_SOME);
      if (!full) all = false;
    } else if (item->parent == nullptr) {
      all = false;  // a root without files holds no ticked file
    } else {
      if (tree_ticked(item))
        count += 1;
      else
        all = false;
      if (flags & WALK_IMAGES) item->image = tree_ticked(item) ? IMAGE_FILE_TICKED : IMAGE_FILE;
    }
    // The visitor comes last since it may free the item; nothing after this reads it again.
    if (visitor) visitor(tree, item, arg, extra);
  }
  return count | (all ? TREE_ALL_TICKED : 0);
}

void tree_toggle(ReceiveTree* tree, TreeItem* item) {
  if (!item) return;
  // The item's own bit decides, so a folder with a clear bit and a few ticked files becomes fully
  // ticked.
  set_ticked(item, !tree_ticked(item));
  // The walk starts at the root because the images of the folders above depend on the change too.
  tree_walk(WALK_IMAGES, tree, tree->root, nullptr, nullptr, nullptr);
}

void tree_ticked_totals(ReceiveTree* tree, const std::vector<uint32_t>& sizes, uint32_t* count, uint64_t* bytes) {
  Totals t{&sizes, 0, 0};
  tree_walk(0, tree, tree->root, add_ticked, &t, nullptr);
  *count = t.count;
  *bytes = t.bytes;
}

void tree_delete(ReceiveTree* tree, TreeItem* item) {
  if (!item) return;
  if (item->parent) {
    auto& siblings = item->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  } else if (tree->root == item) {
    tree->root = nullptr;
  }
  free_item(item);
}

size_t relative_path(const TreeItem* item, const TreeItem* stop, char separator, char* out, size_t capacity) {
  std::vector<const TreeItem*> chain;
  // Climbing gives the names from the item upwards, so they are written out in reverse. The stop
  // item is included, and a null stop climbs to the root.
  for (const TreeItem* at = item; at; at = at->parent) {
    chain.push_back(at);
    if (at == stop) break;
  }
  size_t used = 0;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (used > 0) {
      if (used + 2 > capacity) return 0;
      out[used++] = separator;
    }
    const size_t n = safe_component((*it)->text, strlen((*it)->text), out + used, capacity - used);
    if (n == 0) return 0;
    used += n;
  }
  if (capacity > 0) out[used < capacity ? used : capacity - 1] = '\0';
  return used;
}
