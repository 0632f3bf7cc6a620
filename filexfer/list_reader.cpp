// The entries of a received list: each must be the next number, with a path
// that names something; the table of sizes grows with the entries that
// actually arrive and never beyond LIST_MAX_ENTRIES and LIST_MAX_TEXT.
#include <cstdio>
#include <cstring>

#include "filexfer/path_text.h"
#include "filexfer/receive_state.h"
#include "filexfer/xfer_resume.h"
#include "filexfer/xfer_wire.h"
#include "platform/long_path.h"

namespace {

const char* refusal_reason(TreeAddResult why) {
  switch (why) {
    case TREE_TOO_DEEP:
      return "deeper than any path can be";
    case TREE_FULL:
      return "the list has too many folders and files";
    case TREE_NO_MEMORY:
      return "out of memory";
    default:
      return "names no file";
  }
}

}  // namespace

void RefusedEntries::add(const char* path, const char* why) {
  count += 1;
  if (count > static_cast<uint32_t>(REPORT_NAMES)) return;
  names += "\n" + path_cut_middle(path, REPORT_NAME_WIDTH);
  if (why) names += std::string(" (") + why + ")";
}

namespace {

// A component named like a partial file would meet this side's own.
bool names_partial_file(const char* path) {
  std::string component;
  for (const char* p = path;; ++p) {
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (xfer_is_partial_name(component.c_str())) return true;
      component.clear();
      if (*p == '\0') return false;
    } else if (component.size() < XFER_PARTIAL_NAME_SIZE) {
      component += *p;
    }
  }
}

void keep_resume_fields(ReceiveState* state, const char* path, uint64_t size, uint64_t modified, bool taken) {
  if (!state->resume) return;
  if (state->modified.empty()) {
    state->modified.push_back(0);
    state->partial_names.emplace_back();
  }
  state->modified.push_back(modified);
  state->partial_names.emplace_back();
  char* name = state->partial_names.back().data();
  name[0] = '\0';
  if (taken && !xfer_partial_name(path, size, modified, name)) name[0] = '\0';
}

}  // namespace

ListTake list_take_entry(ReceiveState* state, const char* line, bool cut) {
  uint32_t number = 0;
  uint64_t size = 0;
  uint64_t modified = 0;
  const char* path = nullptr;
  if (state->resume) {
    if (!xfer_parse_entry_resume(line, &number, &size, &modified, &path)) return LIST_BAD;
  } else {
    uint32_t size32 = 0;
    if (!xfer_parse_entry(line, &number, &size32, &path)) return LIST_BAD;
    size = size32;
  }
  if (number != state->loaded + 1 || state->loaded >= LIST_MAX_ENTRIES) return LIST_BAD;
  if (state->sizes.empty()) state->sizes.push_back(0);  // entry 0 stays 0
  // A resuming sender's paths are UTF-8 as this side keeps them; an older
  // one's are in the code page (which this side takes for its own).
  const char* wire_path = path;
  std::string converted;
  if (state->text + strlen(path) > LIST_MAX_TEXT) {
    // Past the cap of the list's text nothing more is taken or even looked at.
    state->sizes.push_back(0);
    keep_resume_fields(state, path, 0, 0, false);
    state->loaded = number;
    state->list_refused.add(path, refusal_reason(TREE_FULL));
    return LIST_SET_ASIDE;
  }
  if (!state->resume) {
    converted = lp_from_code_page(path);
    path = converted.c_str();
  }
  const char* why_not = cut ? "longer than a list line may be" : nullptr;
  if (!why_not && !path_is_utf8(path, strlen(path))) why_not = "a name that is not UTF-8";
  if (!why_not && names_partial_file(path)) why_not = "named like a partial file";
  if (why_not) {
    state->sizes.push_back(0);
    keep_resume_fields(state, path, 0, 0, false);
    state->loaded = number;
    state->list_refused.add(path, why_not);
    return LIST_SET_ASIDE;
  }
  const size_t length = strlen(path);
  TreeAddResult why = TREE_FULL;
  TreeItem* item = state->text + length > LIST_MAX_TEXT ? nullptr : tree_add_path(1, &state->tree, path, number, &why);
  state->loaded = number;
  if (!item) {
    state->sizes.push_back(0);
    keep_resume_fields(state, path, 0, 0, false);
    state->list_refused.add(path, refusal_reason(why));
    return LIST_SET_ASIDE;
  }
  state->sizes.push_back(size);
  keep_resume_fields(state, wire_path, size, modified, true);
  state->text += length;
  return LIST_TAKEN;
}

std::string list_refused_report(const ReceiveState* state) {
  const RefusedEntries& r = state->list_refused;
  if (r.count == 0) return std::string();
  char head[96];
  snprintf(head, sizeof head, "%u file(s) of the list were left out:", r.count);
  return head + r.names + (r.count > static_cast<uint32_t>(REPORT_NAMES) ? "\n..." : "");
}
