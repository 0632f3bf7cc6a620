// The entries of a received list: each must be the next number, with a path
// that names something; the table of sizes grows with the entries that
// actually arrive and never beyond LIST_MAX_ENTRIES and LIST_MAX_TEXT.
#include <cstring>

#include "filexfer/receive_state.h"
#include "filexfer/xfer_wire.h"

bool list_take_entry(ReceiveState* state, const char* line) {
  uint32_t number = 0;
  uint32_t size = 0;
  const char* path = nullptr;
  if (!xfer_parse_entry(line, &number, &size, &path)) return false;
  if (number != state->loaded + 1 || state->loaded >= LIST_MAX_ENTRIES) return false;
  const size_t length = strlen(path);
  if (state->text + length > LIST_MAX_TEXT) return false;
  if (!tree_add_path(1, &state->tree, path, number)) return false;
  if (state->sizes.empty()) state->sizes.push_back(0);  // entry 0 stays 0
  state->sizes.push_back(size);
  state->loaded = number;
  state->text += length;
  return true;
}
