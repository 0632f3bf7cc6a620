// The receiver's list reader and the sender's request recognition on any
// bytes a peer may send. Besides not crashing, every loaded file must map to
// a local path below the Copy To folder, and the size table must hold exactly
// the entries that arrived.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filexfer/receive_state.h"
#include "filexfer/safe_path.h"
#include "filexfer/xfer_wire.h"

namespace {

const char COPY_TO[] = "C:\\in\\";

void check_targets(const TreeItem* item, const TreeItem* root) {
  if (item->children.empty() && tree_entry(item) != 0) {
    char target[4096];
    const size_t folder = strlen(COPY_TO);
    memcpy(target, COPY_TO, folder);
    if (relative_path(item, root, '\\', target + folder, sizeof target - folder) != 0 &&
        !safe_path_below(COPY_TO, target))
      abort();  // a sender's path escaped Copy To
  }
  for (const TreeItem* child : item->children) check_targets(child, root);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines = lines_of(data, size);
  for (const std::string& line : lines) {
    long number = 0;
    xfer_request_kind((line + "\r\n").c_str(), &number);
  }
  if (lines.empty()) return 0;
  ReceiveState state;
  tree_init(&state.tree, "host");
  uint32_t count = 0;
  if (xfer_parse_count(lines[0].c_str(), &count)) {
    state.sizes.assign(1, 0);
    for (size_t i = 1; i < lines.size() && lines[i] != "."; ++i) list_take_entry(&state, lines[i].c_str());
    if (state.sizes.size() != state.loaded + 1u || state.loaded > LIST_MAX_ENTRIES || state.text > LIST_MAX_TEXT)
      abort();
    check_targets(state.tree.root, state.tree.root);
    tree_toggle(&state.tree, state.tree.root);
  }
  tree_free(&state.tree);
  return 0;
}
