#include "filexfer/tree_names.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "filexfer/safe_path.h"

namespace {

// The lower-case partner of a two-byte letter the disk folds: Latin-1,
// Latin Extended-A, Greek and Cyrillic capitals.
uint32_t lower_letter(uint32_t c) {
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
    return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c == 0x178) return 0xFF;
  const bool even_capital = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool odd_capital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if ((even_capital && c % 2 == 0) || (odd_capital && c % 2 == 1)) return c + 1;
  return c;
}

// A UTF-8 name folded to lower case as the disk compares it: ASCII and the
// two-byte letters above; everything else stays as it is.
std::string fold(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 32);
      continue;
    }
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((c & 0xE0) != 0xC0 || (next & 0xC0) != 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const uint32_t lower = lower_letter((static_cast<uint32_t>(c & 0x1F) << 6) | (next & 0x3F));
    out += static_cast<char>(0xC0 | (lower >> 6));
    out += static_cast<char>(0x80 | (lower & 0x3F));
    ++i;
  }
  return out;
}

// The safe form, folded as the disk compares it.
std::string folded_safe(const char* name) {
  std::string out(strlen(name) + 2, '\0');
  out.resize(safe_component(name, strlen(name), &out[0], out.size()));
  return fold(out);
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
