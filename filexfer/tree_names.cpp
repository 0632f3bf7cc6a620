#include "filexfer/tree_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "filexfer/safe_path.h"

namespace {

// The safe form, folded to lower case as the disk compares it (ASCII only:
// the case rules of other letters are the file system's own).
std::string folded_safe(const char* name) {
  std::string out(strlen(name) + 2, '\0');
  const size_t n = safe_component(name, strlen(name), &out[0], out.size());
  out.resize(n);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// "name (n).ext" from the safe form; the extension is what follows the last
// dot that is not the first character.
std::string numbered(const char* name, unsigned n) {
  std::string safe(strlen(name) + 2, '\0');
  safe.resize(safe_component(name, strlen(name), &safe[0], safe.size()));
  const size_t dot = safe.rfind('.');
  const size_t cut = dot == std::string::npos || dot == 0 ? safe.size() : dot;
  char tag[16];
  snprintf(tag, sizeof tag, " (%u)", n);
  return safe.substr(0, cut) + tag + safe.substr(cut);
}

std::string fold(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

void keep_apart_children(TreeItem* folder, std::vector<TreeItem*>* renamed) {
  std::unordered_set<std::string> taken;
  for (TreeItem* child : folder->children) taken.insert(folded_safe(child->text));
  std::unordered_set<std::string> seen;
  for (TreeItem* child : folder->children) {
    std::string key = folded_safe(child->text);
    if (seen.insert(key).second) continue;
    for (unsigned n = 2;; ++n) {
      std::string candidate = numbered(child->text, n);
      std::string folded = fold(candidate);
      if (taken.count(folded)) continue;
      taken.insert(folded);
      seen.insert(folded);
      free(child->local);
      child->local = static_cast<char*>(malloc(candidate.size() + 1));
      if (child->local) memcpy(child->local, candidate.c_str(), candidate.size() + 1);
      renamed->push_back(child);
      break;
    }
  }
}

}  // namespace

std::vector<TreeItem*> tree_keep_apart(ReceiveTree* tree) {
  std::vector<TreeItem*> renamed;
  if (!tree->root) return renamed;
  std::vector<TreeItem*> stack{tree->root};
  while (!stack.empty()) {
    TreeItem* item = stack.back();
    stack.pop_back();
    if (item->children.size() > 1) keep_apart_children(item, &renamed);
    for (TreeItem* child : item->children)
      if (!child->children.empty()) stack.push_back(child);
  }
  return renamed;
}
