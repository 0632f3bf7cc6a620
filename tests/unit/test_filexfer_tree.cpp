// The receive tree model: merging paths, ticks and images, the relative
// paths files are stored under, and what leaves the tree.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filexfer/receive_tree.h"
#include "filexfer/tree_names.h"

namespace {

// Checks the tree of offered files without a window or a call: paths go in with entry numbers, and
// texts, images, totals and relative paths are read back. Tree wraps a ReceiveTree rooted at
// "alpha" and frees it at the end. add() and find() are the same call with a first argument of 1
// or 0, and find() gives null for a path that is not there. The last tests build their trees by
// hand to reach the limits on depth and number of items.
struct Tree {
  ReceiveTree tree;
  Tree() { tree_init(&tree, "alpha"); }
  ~Tree() { tree_free(&tree); }
  TreeItem* add(const char* path, uint32_t entry) { return tree_add_path(1, &tree, path, entry); }
  TreeItem* find(const char* path) { return tree_add_path(0, &tree, path, 0); }
  std::string rel(const TreeItem* item, const TreeItem* stop = nullptr) {
    char out[300];
    return relative_path(item, stop ? stop : tree.root, '\\', out, sizeof out) ? out : "<none>";
  }
};

// Item texts depth-first, indented by depth.
void outline(const TreeItem* item, int depth, std::vector<std::string>* out) {
  out->push_back(std::string(static_cast<size_t>(depth), ' ') + item->text);
  // Recursion is fine for the shallow trees compared here; the deep one further down is not
  // printed this way.
  for (const TreeItem* child : item->children) outline(child, depth + 1, out);
}

TEST(FilexferTree, PathsSplitAtRunsOfSeparatorsAndDropComponentsThatNameNothing) {
  Tree t;
  TreeItem* share = t.add("\\\\server\\share\\x.txt", 1);
  TreeItem* mixed = t.add("C:/docs\\\\/plan one.txt", 2);
  // Components made of nothing but dots and spaces are dropped, so the file lands directly below
  // the root and cannot climb out of it.
  TreeItem* climb = t.add("..\\..\\...\\. .\\up.txt", 3);
  // The trailing separator adds no empty name: this is the folder docs that the path before it
  // made.
  TreeItem* folder = t.add("C:\\docs\\", 4);
  EXPECT_EQ(t.add("\\\\..\\.\\", 5), nullptr) << "a path without a name loads nothing";
  std::vector<std::string> got;
  outline(t.tree.root, 0, &got);
  // Children stand in the order of their names, not of arrival: server was added first and comes
  // after C:.
  EXPECT_EQ(got, (std::vector<std::string>{"alpha", " C:", "  docs", "   plan one.txt", " server", "  share",
                                           "   x.txt", " up.txt"}));
  EXPECT_EQ(tree_entry(share), 1u);
  EXPECT_EQ(tree_entry(mixed), 2u);
  EXPECT_EQ(tree_entry(climb), 3u);
  EXPECT_EQ(folder, t.find("C:\\docs"));
  EXPECT_EQ(t.find("C:\\nothing"), nullptr);
  EXPECT_EQ(t.rel(climb), "alpha\\up.txt");
}

TEST(FilexferTree, SamePathTwiceIsOneFileWithTheLaterNumberAndNamesDifferingInCaseStayApart) {
  Tree t;
  t.add("C:\\a\\f.txt", 1);
  TreeItem* again = t.add("C:\\a\\f.txt", 2);
  TreeItem* upper = t.add("C:\\a\\F.txt", 3);
  ASSERT_NE(again, upper);
  EXPECT_EQ(tree_entry(again), 2u);
  // Three adds leave two files: the second f.txt reused the item and replaced its number, while
  // F.txt got its own.
  EXPECT_EQ(again->parent->children.size(), 2u);
  EXPECT_EQ(again->parent->image, IMAGE_FOLDER);
}

// The disk folds the case of letters beyond ASCII too: Latin, Greek and
// Cyrillic pairs are kept apart, other names stay as they are.
TEST(FilexferTree, NamesDifferingInTheCaseOfLettersBeyondAsciiAreKeptApart) {
  // The pairs lie at different distances, so no single offset folds them all: 20 hex for Ф and Σ,
  // 50 for Ё, 1 for Ž. With ÿ the capital comes second. The last pair are neighbours in the
  // alphabet and must not clash.
  struct Case {
    const char* first;
    const char* second;
    const char* kept_as;  // nullptr: no clash
  } cases[] = {
      {"\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb.txt", "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt",
       "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb (2).txt"},  // Файл / файл
      {"\xd0\x81", "\xd1\x91", "\xd1\x91 (2)"},      // Ё / ё
      {"\xce\xa3", "\xcf\x83", "\xcf\x83 (2)"},      // Σ / σ
      {"\xc5\xbd", "\xc5\xbe", "\xc5\xbe (2)"},      // Ž / ž
      {"\xc3\xbf", "\xc5\xb8", "\xc5\xb8 (2)"},      // ÿ / Ÿ
      {"\xd0\xb6", "\xd0\xb7", nullptr},             // ж / з
  };
  for (const Case& c : cases) {
    Tree t;
    t.add((std::string("C:\\d\\") + c.first).c_str(), 1);
    TreeItem* second = t.add((std::string("C:\\d\\") + c.second).c_str(), 2);
    const std::vector<TreeItem*> renamed = tree_keep_apart(&t.tree);
    if (!c.kept_as) {
      EXPECT_TRUE(renamed.empty()) << c.second;
      continue;
    }
    ASSERT_EQ(renamed.size(), 1u) << c.second;
    EXPECT_EQ(std::string(tree_local_name(renamed[0])), c.kept_as) << c.second;
    // The item added later gives way, whichever case it is in, and the number goes before the
    // extension.
    EXPECT_EQ(renamed[0], second);
  }
}

TEST(FilexferTree, TicksGiveTheFiveImagesAndCountOnlyFiles) {
  Tree t;
  TreeItem* a = t.add("C:\\d\\a", 1);
  TreeItem* b = t.add("C:\\d\\b", 2);
  TreeItem* c = t.add("C:\\e\\c", 3);
  // Indexed by entry number; entry 0 means no file, so its size is a filler. The three files add
  // up to 10 + 20 + 40 = 70.
  std::vector<uint64_t> sizes = {0, 10, 20, 40};
  TreeItem* root = t.tree.root;
  tree_toggle(&t.tree, root);
  uint32_t count = 0;
  uint64_t bytes = 0;
  tree_ticked_totals(&t.tree, sizes, &count, &bytes);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(bytes, 70u);
  // The result holds the number of ticked files and, when none is unticked, a flag bit on top.
  EXPECT_EQ(tree_walk(0, &t.tree, root, nullptr, nullptr, nullptr), TREE_ALL_TICKED | 3u);
  EXPECT_EQ(root->image, IMAGE_FOLDER_ALL);

  tree_toggle(&t.tree, a);
  EXPECT_EQ(a->image, IMAGE_FILE);
  EXPECT_EQ(b->image, IMAGE_FILE_TICKED);
  EXPECT_EQ(a->parent->image, IMAGE_FOLDER_SOME);
  EXPECT_EQ(c->parent->image, IMAGE_FOLDER_ALL);
  EXPECT_EQ(root->image, IMAGE_FOLDER_SOME);
  // With a unticked the flag is gone and the plain count of b and c remains.
  EXPECT_EQ(tree_walk(0, &t.tree, root, nullptr, nullptr, nullptr), 2u);

  tree_toggle(&t.tree, c->parent);  // ticked folder: cleared with all below
  tree_toggle(&t.tree, b);
  EXPECT_EQ(c->parent->image, IMAGE_FOLDER);
  EXPECT_EQ(root->image, IMAGE_FOLDER);
  tree_ticked_totals(&t.tree, sizes, &count, &bytes);
  EXPECT_EQ(count, 0u);
}

TEST(FilexferTree, RelativePathRunsFromTheStopItemAndIsSafe) {
  Tree t;
  TreeItem* f = t.add("C:\\docs\\plan?.txt", 1);
  // CON is a device name on Windows, even with a dot behind it, so the dot is dropped and an
  // underscore put in front.
  TreeItem* dev = t.add("D:\\x\\CON.", 2);
  EXPECT_EQ(t.rel(f), "alpha\\C_\\docs\\plan_.txt");
  // The stop item is itself the first part of the path, so a file that is its own stop gives just
  // its name.
  EXPECT_EQ(t.rel(f, f->parent), "docs\\plan_.txt");
  EXPECT_EQ(t.rel(f, f), "plan_.txt");
  EXPECT_EQ(t.rel(dev), "alpha\\D_\\x\\_CON");
  // The full path has 23 characters and a null, which does not fit in 10 bytes.
  char small[10];
  EXPECT_EQ(relative_path(f, t.tree.root, '\\', small, sizeof small), 0u) << "never cut silently";
}

TEST(FilexferTree, VisitorMayDeleteTheItemItIsGivenAndEmptiedFoldersGoInOnePass) {
  Tree t;
  t.add("C:\\a\\b\\c\\one", 1);
  t.add("C:\\a\\two", 2);
  auto drop_files = [](ReceiveTree* tree, TreeItem* item, void*, TreeItem*) {
    // The entry number is tested as well because a folder that has lost its files also has no
    // children; this pass must leave it for the next.
    if (item->children.empty() && tree_entry(item) != 0) tree_delete(tree, item);
  };
  tree_walk(0, &t.tree, t.tree.root, drop_files, nullptr, nullptr);
  auto drop_empty = [](ReceiveTree* tree, TreeItem* item, void*, TreeItem*) {
    // One pass is enough because children are visited before their parent: c goes first, then b,
    // a, C: and the root, each empty by the time it is reached.
    if (item->children.empty() && tree_entry(item) == 0) tree_delete(tree, item);
  };
  tree_walk(0, &t.tree, t.tree.root, drop_empty, nullptr, nullptr);
  EXPECT_EQ(t.tree.root, nullptr) << "nested empty folders and finally the root go";
}

}  // namespace

namespace {

// Runs `work` on a thread with the answering thread's small stack, where a
// walk that recursed per level would overflow.
void on_small_stack(void (*work)(void*), void* arg) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  // Lives on this function's stack, which holds because the thread is joined before the function
  // returns.
  struct Job {
    void (*work)(void*);
    void* arg;
  } job{work, arg};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  Job* j = static_cast<Job*>(p);
                  j->work(j->arg);
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

std::string levels(size_t n) {
  std::string path;
  for (size_t i = 0; i < n; ++i) path += "a\\";
  return path + "f.txt";
}

// The starting values are the opposite of what the test expects, so a step that never ran cannot
// pass for a success.
struct DeepResult {
  TreeAddResult too_deep = TREE_ADDED;
  TreeAddResult deep = TREE_NO_NAME;
  uint32_t ticked = 0;
  std::string rel_tail;
};

TEST(FilexferTree, DeepPathsAreWalkedWithoutRecursionAndTooDeepOnesRefused) {
  DeepResult r;
  on_small_stack(
      [](void* p) {
        DeepResult* r = static_cast<DeepResult*>(p);
        ReceiveTree tree;
        tree_init(&tree, "alpha");
        EXPECT_EQ(tree_add_path(1, &tree, levels(20000).c_str(), 1, &r->too_deep), nullptr);
        // The folders and the file together make TREE_DEPTH_MAX names, which must still be
        // accepted.
        TreeItem* file = tree_add_path(1, &tree, levels(TREE_DEPTH_MAX - 1).c_str(), 2, &r->deep);
        tree_toggle(&tree, tree.root);
        r->ticked = tree_walk(0, &tree, tree.root, nullptr, nullptr, nullptr) & ~TREE_ALL_TICKED;
        std::vector<char> out(40000);
        // The last 8 characters are one folder and the file name, enough to show that the path was
        // written to its end.
        if (file && relative_path(file, tree.root, '\\', out.data(), out.size()))
          r->rel_tail = std::string(out.data()).substr(strlen(out.data()) - 8);
        tree_delete(&tree, file);
        tree_free(&tree);
      },
      &r);
  EXPECT_EQ(r.too_deep, TREE_TOO_DEEP);
  EXPECT_EQ(r.deep, TREE_ADDED);
  EXPECT_EQ(r.ticked, 1u);
  EXPECT_EQ(r.rel_tail, "\\a\\f.txt");
}

TEST(FilexferTree, TheItemsOfAListAreCappedAndALoadedListIsSortedOnce) {
  ReceiveTree tree;
  tree_init(&tree, "alpha");
  // Between begin and end the sorting is put off, so the children are in order only after
  // tree_load_end.
  tree_load_begin(&tree);
  char path[32];
  TreeAddResult why = TREE_ADDED;
  for (size_t n = TREE_ITEMS_MAX; n > 0; --n) {  // reversed: the slow order for a sorted insert
    // Padding with zeros makes the order of the texts that of the numbers.
    snprintf(path, sizeof path, "d\\%07zu", n);
    if (!tree_add_path(1, &tree, path, static_cast<uint32_t>(n), &why)) break;
  }
  EXPECT_EQ(why, TREE_FULL) << "the folder d took one item of the cap";
  EXPECT_EQ(tree.items, TREE_ITEMS_MAX);
  tree_load_end(&tree);
  const auto& files = tree.root->children[0]->children;
  // Numbers count down and the folder d used one place, so 1 is the file refused and 2 the
  // smallest that got in.
  EXPECT_STREQ(files.front()->text, "0000002");
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                             [](const TreeItem* a, const TreeItem* b) { return strcmp(a->text, b->text) < 0; }));
  tree_delete(&tree, tree.root->children[0]);
  // Deleting the folder takes its files off the count as well; the root was never part of it.
  EXPECT_EQ(tree.items, 0u);
  tree_free(&tree);
}

}  // namespace
