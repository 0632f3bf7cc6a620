// Names that the receiver's disk cannot keep apart: two siblings whose safe
// forms differ only in case ("File.txt" and "file.txt", or "a." and "a" once
// the trailing dot goes) would overwrite each other on a case-insensitive
// file system. The later one in the tree's order is stored as "file (2).txt".
#pragma once
#include <cstddef>
#include <vector>

#include "filexfer/receive_tree.h"

// Gives every colliding item a distinct local name; returns those items.
std::vector<TreeItem*> tree_keep_apart(ReceiveTree* tree);
