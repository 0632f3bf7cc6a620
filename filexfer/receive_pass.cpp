// One press of "Copy Files": the selection notice, the ticked files of the
// chosen subtree one by one, then the emptied folders leave the tree.
#include <cstdio>
#include <cstring>

#include "calls/net.h"
#include "core/ui_port.h"
#include "filexfer/filexfer_ids.h"
#include "filexfer/folder_scan.h"
#include "filexfer/receive_state.h"
#include "filexfer/receive_view.h"
#include "filexfer/safe_path.h"
#include "filexfer/xfer_wire.h"

namespace {

// Remembers an entry whose path is not stored, for the report at the end.
void refuse(CopyPass* pass, const TreeItem* item) {
  pass->refused += 1;
  const size_t used = strlen(pass->refused_names);
  char path[TARGET_PATH_MAX + 1];
  if (relative_path(item, pass->stop, '\\', path, sizeof path) == 0)
    snprintf(path, sizeof path, "%.200s ...", item->text);
  if (pass->refused <= 8) snprintf(pass->refused_names + used, sizeof pass->refused_names - used, "\n%s", path);
}

// Copy To, then the relative path; false when it is too long or would not
// lie below Copy To.
bool target_path(CopyPass* pass, const TreeItem* item, char* target, size_t capacity) {
  const size_t folder = strlen(pass->folder);
  if (folder >= capacity) return false;
  memcpy(target, pass->folder, folder);
  const size_t rest = relative_path(item, pass->stop, FOLDER_SEPARATOR, target + folder, capacity - folder);
  if (rest == 0 || folder + rest > TARGET_PATH_MAX) return false;
  return safe_path_below(pass->folder, target);
}

void copy_marked_file(ReceiveTree* tree, TreeItem* item, void* arg, TreeItem*) {
  CopyPass* pass = static_cast<CopyPass*>(arg);
  ReceiveState* state = pass->state;
  const uint32_t entry = tree_entry(item);
  if (state->call->sock == -1 || !tree_ticked(item) || entry == 0 || !item->children.empty()) return;
  char target[TARGET_PATH_MAX + 2];
  if (!target_path(pass, item, target, sizeof target)) {
    refuse(pass, item);
    return;
  }
  const uint32_t size = entry < state->sizes.size() ? state->sizes[entry] : 0;
  receive_view_progress_range(state->window, 100);
  receive_view_guide(state->window, "copying %lu bytes to\n%s", static_cast<unsigned long>(size), target);
  char request[64];
  xfer_format_file_request(request, sizeof request, entry);
  if (!net_send_text(&state->call->sock, request)) {
    alert_box(TEMPLATE_REPORT, state->window, 0, "Vesk File", request);
    return;
  }
  if (!receive_file(state->window, state->call, state->reader.get(), target, size)) {
    receive_view_guide(state->window, "\nfile copy failed on\n%s", target);
    alert_box(TEMPLATE_REPORT, state->window, 0, "Vesk File", "The file was NOT copied");
    return;
  }
  if (!net_send_text(&state->call->sock, XFER_FILE_ACK)) return;
  pass->count -= 1;
  pass->bytes -= size;
  receive_view_selection(state->window, pass->count, pass->bytes);
  receive_view_item_deleted(state->window, item);
  tree_delete(tree, item);
}

// Leaves without an entry number (emptied folders, at last the root) go.
void delete_empty(ReceiveTree* tree, TreeItem* item, void* arg, TreeItem*) {
  if (!item->children.empty() || tree_entry(item) != 0) return;
  receive_view_item_deleted(static_cast<ReceiveState*>(arg)->window, item);
  tree_delete(tree, item);
}

void set_copy_controls(ReceiveState* state, bool on) {
  receive_view_enable(state->window, IDC_RECV_BROWSE, on);
  receive_view_enable(state->window, IDC_RECV_FOLDER, on);
}

}  // namespace

void receive_copy(ReceiveState* state, const char* folder, TreeItem* selected) {
  if (!folder[0]) {
    alert_box(TEMPLATE_REPORT, state->window, 0, "Vesk File Transfer",
              "The 'Copy To' field is empty.\n\nPlease set it before copying files.");
    return;
  }
  if (!state->tree.root) return;
  CopyPass pass;
  tree_ticked_totals(&state->tree, state->sizes, &pass.count, &pass.bytes);
  pass.folder = folder;
  pass.state = state;
  pass.stop = selected ? selected : state->tree.root;

  receive_view_enable(state->window, IDC_RECV_COPY, false);
  set_copy_controls(state, false);
  char notice[64];
  xfer_format_selection(notice, sizeof notice, pass.count);
  net_send_text(&state->call->sock, notice);

  tree_walk(0, &state->tree, pass.stop, copy_marked_file, &pass, pass.stop);
  tree_walk(0, &state->tree, state->tree.root, delete_empty, state, nullptr);
  if (state->tree.root) tree_walk(WALK_IMAGES, &state->tree, state->tree.root, nullptr, nullptr, nullptr);
  receive_view_images(state->window, &state->tree);

  receive_view_guide(state->window, "\nfinished copying");
  receive_view_progress_range(state->window, 100);
  receive_view_enable(state->window, IDC_RECV_COPY, pass.count != 0 && state->tree.root != nullptr);
  set_copy_controls(state, true);
  if (pass.refused > 0)
    alertf(state->window, 0, "Vesk File",
           "%u file(s) were NOT copied: the path the sender gave would lie outside\n%s\nor is too long:%s%s",
           pass.refused, folder, pass.refused_names, pass.refused > 8 ? "\n..." : "");
}
