// The receiver's list reader and the sender's request recognition on any
// bytes a peer may send. Besides not crashing, every loaded file must map to
// a local path below the Copy To folder, and the size table must hold exactly
// the entries that arrived.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "filexfer/receive_state.h"
#include "filexfer/safe_path.h"
#include "filexfer/tree_names.h"
#include "filexfer/xfer_wire.h"

namespace {

const char COPY_TO[] = "C:\\in\\";

std::string folded_local(const TreeItem* item) {
  char out[1024];
  const char* name = tree_local_name(item);
  const size_t n = safe_component(name, strlen(name), out, sizeof out);
  std::string text(out, n);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// Every file below Copy To, and no two siblings stored under one name.
void check_targets(const TreeItem* root) {
  std::vector<const TreeItem*> stack{root};
  while (!stack.empty()) {
    const TreeItem* item = stack.back();
    stack.pop_back();
    if (item->children.empty() && tree_entry(item) != 0) {
      std::vector<char> target(40000);
      const size_t folder = strlen(COPY_TO);
      memcpy(target.data(), COPY_TO, folder);
      if (relative_path(item, root, '\\', target.data() + folder, target.size() - folder) != 0 &&
          !safe_path_below(COPY_TO, target.data()))
        abort();  // a sender's path escaped Copy To
    }
    std::set<std::string> names;
    for (const TreeItem* child : item->children) {
      if (!names.insert(folded_local(child)).second) abort();  // one would overwrite the other
      stack.push_back(child);
    }
  }
}

std::vector<std::string> lines_of(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else if (data[i] != '\0' && line.size() < XFER_LINE_MAX) {
      line += static_cast<char>(data[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void load(ReceiveState* state, const std::vector<std::string>& lines) {
  tree_init(&state->tree, "host");
  uint32_t count = 0;
  if (xfer_parse_count(lines[0].c_str(), &count)) {
    state->sizes.assign(1, 0);
    tree_load_begin(&state->tree);
    for (size_t i = 1; i < lines.size() && lines[i] != "."; ++i)
      list_take_entry(state, lines[i].c_str(), lines[i].size() >= XFER_LINE_MAX);
    tree_load_end(&state->tree);
    tree_keep_apart(&state->tree);
    if (state->sizes.size() != state->loaded + 1u || state->loaded > LIST_MAX_ENTRIES || state->text > LIST_MAX_TEXT)
      abort();
    check_targets(state->tree.root);
    tree_toggle(&state->tree, state->tree.root);
  }
  tree_free(&state->tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines = lines_of(data, size);
  for (const std::string& line : lines) {
    long number = 0;
    xfer_request_kind((line + "\r\n").c_str(), &number);
  }
  if (lines.empty()) return 0;
  // Both kinds of list: today's (paths in the code page) and a resuming
  // sender's (64-bit sizes and times, paths in UTF-8).
  for (bool resume : {false, true}) {
    ReceiveState state;
    state.resume = resume;
    load(&state, lines);
  }
  return 0;
}
