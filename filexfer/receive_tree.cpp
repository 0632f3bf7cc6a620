#include "filexfer/receive_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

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

bool name_before(const TreeItem* a, const TreeItem* b) { return compare_names(a->text, b->text) < 0; }

// The child with exactly this name, or where it would go.
std::vector<TreeItem*>::iterator find_sorted(TreeItem* parent, const char* name, bool* found) {
  auto it = std::lower_bound(parent->children.begin(), parent->children.end(), name,
                             [](const TreeItem* item, const char* key) { return compare_names(item->text, key) < 0; });
  *found = it != parent->children.end() && strcmp((*it)->text, name) == 0;
  return it;
}

// Every item below (and with) `top`, parents before their children.
std::vector<TreeItem*> preorder(TreeItem* top) {
  std::vector<TreeItem*> out;
  if (!top) return out;
  std::vector<TreeItem*> stack{top};
  while (!stack.empty()) {
    TreeItem* item = stack.back();
    stack.pop_back();
    out.push_back(item);
    for (auto it = item->children.rbegin(); it != item->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

size_t free_below(TreeItem* top) {
  size_t freed = 0;
  std::vector<TreeItem*> stack{top};
  while (!stack.empty()) {
    TreeItem* item = stack.back();
    stack.pop_back();
    for (TreeItem* child : item->children) stack.push_back(child);
    free(item->text);
    free(item->local);
    free(item->label);
    delete item;
    ++freed;
  }
  return freed;
}

struct Totals {
  const std::vector<uint64_t>* sizes;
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

// The image and counts of one walked item, once its children are done.
struct WalkFrame {
  TreeItem* item;
  size_t next;  // the child to walk next
  uint32_t count;
  bool all;
  bool folder;  // had children when the walk reached it (a visitor may empty it)
};

WalkFrame frame_for(TreeItem* item) { return WalkFrame{item, 0, 0, true, !item->children.empty()}; }

}  // namespace

// Children by (parent, exact name) while a list loads.
struct TreeIndex {
  struct Hash {
    size_t operator()(const TreeItem* item) const {
      size_t h = std::hash<const void*>()(item->parent);
      for (const unsigned char* p = reinterpret_cast<const unsigned char*>(item->text); *p; ++p) h = h * 131 + *p;
      return h;
    }
  };
  struct Same {
    bool operator()(const TreeItem* a, const TreeItem* b) const {
      return a->parent == b->parent && strcmp(a->text, b->text) == 0;
    }
  };
  std::unordered_set<TreeItem*, Hash, Same> children;
};

ReceiveTree::ReceiveTree() = default;
ReceiveTree::~ReceiveTree() = default;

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
  tree->index.reset();
  if (tree->root) free_below(tree->root);
  tree->root = nullptr;
  tree->items = 0;
}

void tree_load_begin(ReceiveTree* tree) {
  tree->index.reset(new TreeIndex);
  for (TreeItem* item : preorder(tree->root))
    if (item != tree->root) tree->index->children.insert(item);
}

void tree_load_end(ReceiveTree* tree) {
  tree->index.reset();
  for (TreeItem* item : preorder(tree->root))
    if (!std::is_sorted(item->children.begin(), item->children.end(), name_before))
      std::sort(item->children.begin(), item->children.end(), name_before);
}

namespace {

// The child named `name` of `parent` (mode 1 makes it): nullptr when there
// is none (mode 0) or it cannot be made (*why says why).
TreeItem* child_of(ReceiveTree* tree, TreeItem* parent, const char* name, size_t length, int mode, TreeAddResult* why) {
  char* text = copy_text(name, length);
  if (!text) {
    *why = TREE_NO_MEMORY;
    return nullptr;
  }
  if (tree->index) {
    TreeItem probe;
    probe.text = text;
    probe.parent = parent;
    auto at = tree->index->children.find(&probe);
    probe.text = nullptr;
    if (at != tree->index->children.end()) {
      free(text);
      return *at;
    }
  } else {
    bool found = false;
    auto at = find_sorted(parent, text, &found);
    if (found) {
      free(text);
      return *at;
    }
  }
  if (mode == 0) {
    free(text);
    *why = TREE_NO_NAME;
    return nullptr;
  }
  if (tree->items >= TREE_ITEMS_MAX) {
    free(text);
    *why = TREE_FULL;
    return nullptr;
  }
  TreeItem* item = new TreeItem;
  item->text = text;
  item->parent = parent;
  if (tree->index) {
    parent->children.push_back(item);
    tree->index->children.insert(item);
  } else {
    bool found = false;
    parent->children.insert(find_sorted(parent, text, &found), item);
  }
  parent->image = IMAGE_FOLDER;
  tree->items += 1;
  return item;
}

// The components of a path that name something.
struct Component {
  const char* start;
  size_t length;
};

std::vector<Component> components_of(const char* path) {
  std::vector<Component> out;
  for (const char* p = path; *p;) {
    while (*p == '\\' || *p == '/') ++p;
    const char* end = p;
    while (*end && *end != '\\' && *end != '/') ++end;
    const size_t length = static_cast<size_t>(end - p);
    if (length > 0 && !safe_component_dropped(p, length)) out.push_back(Component{p, length});
    p = end;
  }
  return out;
}

}  // namespace

TreeItem* tree_add_path(int mode, ReceiveTree* tree, const char* path, uint32_t entry, TreeAddResult* why) {
  TreeAddResult ignored = TREE_ADDED;
  if (!why) why = &ignored;
  *why = TREE_NO_NAME;
  TreeItem* current = tree->root;
  if (!current) return nullptr;
  const std::vector<Component> parts = components_of(path);
  if (parts.empty()) return nullptr;
  if (parts.size() > TREE_DEPTH_MAX) {
    *why = TREE_TOO_DEEP;
    return nullptr;
  }
  for (const Component& part : parts) {
    current = child_of(tree, current, part.start, part.length, mode, why);
    if (!current) return nullptr;
  }
  *why = TREE_ADDED;
  if (mode == 1) current->tag = (current->tag & TREE_TICKED) | (entry & TREE_ENTRY_MASK);
  return current;
}

uint32_t tree_walk(int flags, ReceiveTree* tree, TreeItem* start, TreeVisitor visitor, void* arg, TreeItem* extra) {
  if (!start) return TREE_ALL_TICKED;
  std::vector<TreeItem*> tops;
  if ((flags & WALK_SIBLINGS) && start->parent) {
    auto& siblings = start->parent->children;
    tops.assign(std::find(siblings.begin(), siblings.end(), start), siblings.end());
  } else {
    tops.push_back(start);
  }
  uint32_t count = 0;
  bool all = true;
  std::vector<WalkFrame> stack;
  for (TreeItem* top : tops) {
    stack.push_back(frame_for(top));
    while (!stack.empty()) {
      WalkFrame& frame = stack.back();
      TreeItem* item = frame.item;
      if (frame.next < item->children.size()) {
        stack.push_back(frame_for(item->children[frame.next]));
        continue;
      }
      uint32_t ticked = frame.count;
      bool full = frame.all;
      if (frame.folder) {
        full = full && ticked > 0;
        if (flags & WALK_IMAGES)
          item->image = full ? IMAGE_FOLDER_ALL : (ticked == 0 ? IMAGE_FOLDER : IMAGE_FOLDER_SOME);
      } else if (item->parent == nullptr) {
        full = false;  // a root without files holds no ticked file
      } else {
        ticked = tree_ticked(item) ? 1 : 0;
        full = tree_ticked(item);
        if (flags & WALK_IMAGES) item->image = tree_ticked(item) ? IMAGE_FILE_TICKED : IMAGE_FILE;
      }
      TreeItem* parent = item->parent;
      stack.pop_back();
      if (visitor) visitor(tree, item, arg, extra);  // may delete the item
      if (stack.empty()) {
        count += ticked;
        if (!full) all = false;
        continue;
      }
      WalkFrame& up = stack.back();
      up.count += ticked;
      if (!full) up.all = false;
      // Past this child, unless the visitor took it out: then the next one
      // already sits at the same place.
      if (up.next < parent->children.size() && parent->children[up.next] == item) up.next += 1;
    }
  }
  return count | (all ? TREE_ALL_TICKED : 0);
}

void tree_toggle(ReceiveTree* tree, TreeItem* item) {
  if (!item) return;
  const bool on = !tree_ticked(item);
  for (TreeItem* at : preorder(item)) at->tag = on ? (at->tag | TREE_TICKED) : (at->tag & ~TREE_TICKED);
  tree_walk(WALK_IMAGES, tree, tree->root, nullptr, nullptr, nullptr);
}

void tree_ticked_totals(ReceiveTree* tree, const std::vector<uint64_t>& sizes, uint32_t* count, uint64_t* bytes) {
  Totals t{&sizes, 0, 0};
  tree_walk(0, tree, tree->root, add_ticked, &t, nullptr);
  *count = t.count;
  *bytes = t.bytes;
}

void tree_delete(ReceiveTree* tree, TreeItem* item) {
  if (!item) return;
  const bool root = item->parent == nullptr;
  if (item->parent) {
    auto& siblings = item->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  } else if (tree->root == item) {
    tree->root = nullptr;
  }
  if (tree->index)
    for (TreeItem* at : preorder(item)) tree->index->children.erase(at);
  const size_t freed = free_below(item);
  const size_t below = root ? freed - 1 : freed;  // the root is not counted
  tree->items = tree->items > below ? tree->items - below : 0;
}

size_t relative_path(const TreeItem* item, const TreeItem* stop, char separator, char* out, size_t capacity) {
  std::vector<const TreeItem*> chain;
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
    const char* name = tree_local_name(*it);
    const size_t n = safe_component(name, strlen(name), out + used, capacity - used);
    if (n == 0) return 0;
    used += n;
  }
  if (capacity > 0) out[used < capacity ? used : capacity - 1] = '\0';
  return used;
}

void tree_set_note(TreeItem* item, const char* note) {
  const size_t n = strlen(item->text) + 2 + strlen(note) + 1;
  char* label = static_cast<char*>(malloc(n));
  if (!label) return;
  snprintf(label, n, "%s: %s", item->text, note);
  free(item->label);
  item->label = label;
}
