// One press of "Copy Files": the selection notice, the ticked files of the
// chosen subtree one by one, then the emptied folders leave the tree.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calls/net.h"
#include "core/ui_port.h"
#include "filexfer/filexfer_ids.h"
#include "filexfer/folder_scan.h"
#include "filexfer/path_text.h"
#include "filexfer/receive_state.h"
#include "filexfer/receive_view.h"
#include "filexfer/safe_path.h"
#include "filexfer/xfer_io.h"
#include "filexfer/xfer_resume.h"
#include "filexfer/xfer_wire.h"
#include "platform/long_path.h"

namespace {

// What a refusal names: the path below the stop item, as the sender gave it.
std::string entry_name(const CopyPass* pass, const TreeItem* item) {
  std::vector<const TreeItem*> chain;
  for (const TreeItem* at = item; at; at = at->parent) {
    chain.push_back(at);
    if (at == pass->stop) break;
  }
  std::string name;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    name += (name.empty() ? "" : "\\") + std::string((*it)->text);
  return name;
}

// The temporary file's name beside the target: "Vsk" and eight hex digits, ".tmp".
constexpr size_t TEMP_NAME_LENGTH = 15;

// Every component no longer than a file system takes, and room left for the
// temporary (or partial) file beside the target; the limits count UTF-16 units.
bool fits_file_systems(const std::string& target, size_t folder_length, size_t beside) {
  size_t start = 0;
  size_t last_separator = 0;
  for (size_t i = 0; i <= target.size(); ++i) {
    if (i < target.size() && target[i] != '\\' && target[i] != '/') continue;
    if (i >= folder_length && path_wide_length(target.data() + start, i - start) > LP_NAME_MAX) return false;
    if (i < target.size()) last_separator = i;
    start = i + 1;
  }
  const size_t folder_units = path_wide_length(target.data(), last_separator + 1);
  return path_wide_length(target.data(), target.size()) <= LP_PATH_MAX && folder_units + beside <= LP_PATH_MAX;
}

enum TargetCheck { TARGET_OK, TARGET_UNSAFE, TARGET_TOO_LONG };

// Copy To, then the relative path.
TargetCheck target_path(CopyPass* pass, const TreeItem* item, std::string* target) {
  const size_t folder = strlen(pass->folder);
  std::vector<char> rest(LP_PATH_MAX + 2);
  const size_t n = relative_path(item, pass->stop, FOLDER_SEPARATOR, rest.data(), rest.size());
  if (n == 0) return TARGET_TOO_LONG;
  *target = std::string(pass->folder) + rest.data();
  if (!safe_path_below(pass->folder, target->c_str())) return TARGET_UNSAFE;
  const size_t beside = pass->state->resume ? XFER_PARTIAL_NAME_SIZE - 1 : TEMP_NAME_LENGTH;
  return fits_file_systems(*target, folder, beside) ? TARGET_OK : TARGET_TOO_LONG;
}

// A file that is here now leaves the tree and the totals.
void done_with(CopyPass* pass, TreeItem* item, uint64_t size) {
  ReceiveState* state = pass->state;
  pass->count -= 1;
  pass->bytes -= size;
  const bool due = size >= XFER_SHOWN_FILE_SIZE || xfer_view_due();
  if (due) receive_view_selection(state->window, pass->count, pass->bytes);
  receive_view_item_deleted(state->window, item);
  tree_delete(&state->tree, item);
  if (due) receive_view_tree_paint(state->window, TREE_PAINT_NOW);
}

// With a resuming sender: a file complete here is not fetched again, a
// partial one is continued from its length, and each is checked.
void copy_resumed(CopyPass* pass, TreeItem* item, uint32_t entry, const std::string& target) {
  ReceiveState* state = pass->state;
  const uint64_t size = entry < state->sizes.size() ? state->sizes[entry] : 0;
  LocalFile local;
  local_hold(state, entry, target, &local);
  if (local.partial.empty()) {
    pass->failed.add(entry_name(pass, item).c_str(), nullptr);
    return;
  }
  if (local.hold == HOLD_COMPLETE) {
    pass->already += 1;
    done_with(pass, item, size);
    return;
  }
  const uint64_t coming = size - local.have;
  if (coming >= XFER_SHOWN_FILE_SIZE || xfer_view_due()) {
    receive_view_progress_range(state->window, 100);
    if (local.hold == HOLD_PARTLY)
      receive_view_guide(state->window, "copying the last %llu of %llu bytes to\n%s",
                         static_cast<unsigned long long>(coming), static_cast<unsigned long long>(size),
                         path_cut_middle(target.c_str(), GUIDE_PATH_WIDTH).c_str());
    else
      receive_view_guide(state->window, "copying %llu bytes to\n%s", static_cast<unsigned long long>(size),
                         path_cut_middle(target.c_str(), GUIDE_PATH_WIDTH).c_str());
  }
  bool damaged = false;
  if (!receive_resumed(state, entry, &local, size, &damaged)) {
    pass->damaged += damaged ? 1 : 0;
    receive_view_guide(state->window, "\nfile copy failed on\n%s",
                       path_cut_middle(target.c_str(), GUIDE_PATH_WIDTH).c_str());
    alert_box(TEMPLATE_REPORT, state->window, 0, "Vesk File", "The file was NOT copied");
    return;
  }
  pass->checked += 1;
  if (!net_send_text(&state->call->sock, XFER_FILE_ACK)) return;
  done_with(pass, item, size);
}

void copy_marked_file(ReceiveTree*, TreeItem* item, void* arg, TreeItem*) {
  CopyPass* pass = static_cast<CopyPass*>(arg);
  ReceiveState* state = pass->state;
  const uint32_t entry = tree_entry(item);
  if (state->call->sock == -1 || !tree_ticked(item) || entry == 0 || !item->children.empty()) return;
  std::string target;
  const TargetCheck check = target_path(pass, item, &target);
  if (check != TARGET_OK) {
    (check == TARGET_UNSAFE ? pass->unsafe : pass->too_long).add(entry_name(pass, item).c_str(), nullptr);
    return;
  }
  if (state->resume) {
    copy_resumed(pass, item, entry, target);
    return;
  }
  IncomingFile file;
  if (!receive_prepare(state->window, target.c_str(), &file)) {
    pass->failed.add(entry_name(pass, item).c_str(), nullptr);
    return;
  }
  const uint64_t size = entry < state->sizes.size() ? state->sizes[entry] : 0;
  if (size >= XFER_SHOWN_FILE_SIZE || xfer_view_due()) {
    receive_view_progress_range(state->window, 100);
    receive_view_guide(state->window, "copying %llu bytes to\n%s", static_cast<unsigned long long>(size),
                       path_cut_middle(target.c_str(), GUIDE_PATH_WIDTH).c_str());
  }
  char request[64];
  xfer_format_file_request(request, sizeof request, entry);
  if (!net_send_text(&state->call->sock, request)) {
    receive_abandon(&file);
    alert_box(TEMPLATE_REPORT, state->window, 0, "Vesk File", request);
    return;
  }
  if (!receive_file(state->window, state->call, state->reader.get(), &file, size)) {
    receive_view_guide(state->window, "\nfile copy failed on\n%s",
                       path_cut_middle(target.c_str(), GUIDE_PATH_WIDTH).c_str());
    alert_box(TEMPLATE_REPORT, state->window, 0, "Vesk File", "The file was NOT copied");
    return;
  }
  if (!net_send_text(&state->call->sock, XFER_FILE_ACK)) return;
  done_with(pass, item, size);
}

void report_refused(ReceiveState* state, const CopyPass& pass) {
  if (pass.unsafe.count > 0)
    alertf(state->window, 0, "Vesk File",
           "%u file(s) were NOT copied: the path the sender gave would lie outside\n%s%s%s", pass.unsafe.count,
           path_cut_middle(pass.folder, GUIDE_PATH_WIDTH).c_str(), pass.unsafe.names.c_str(),
           pass.unsafe.count > static_cast<uint32_t>(REPORT_NAMES) ? "\n..." : "");
  if (pass.too_long.count > 0)
    alertf(state->window, 0, "Vesk File",
           "%u file(s) were NOT copied: below\n%s\ntheir path would be longer than any file system holds (a name "
           "over 255 or a path over 32767 characters):%s%s",
           pass.too_long.count, path_cut_middle(pass.folder, GUIDE_PATH_WIDTH).c_str(), pass.too_long.names.c_str(),
           pass.too_long.count > static_cast<uint32_t>(REPORT_NAMES) ? "\n..." : "");
}

// Leaves without an entry number (emptied folders, at last the root) go.
void delete_empty(ReceiveTree* tree, TreeItem* item, void* arg, TreeItem*) {
  // Children are visited before their folder, so a folder whose last file has just gone is already
  // empty here and goes in the same walk.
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

  receive_view_tree_paint(state->window, TREE_PAINT_OFF);
  tree_walk(0, &state->tree, pass.stop, copy_marked_file, &pass, pass.stop);
  tree_walk(0, &state->tree, state->tree.root, delete_empty, state, nullptr);
  receive_view_tree_paint(state->window, TREE_PAINT_ON);
  if (state->tree.root) tree_walk(WALK_IMAGES, &state->tree, state->tree.root, nullptr, nullptr, nullptr);
  receive_view_images(state->window, &state->tree);

  receive_view_selection(state->window, pass.count, pass.bytes);
  if (state->resume && pass.damaged > 0)
    receive_view_guide(
        state->window,
        "\nfinished copying: %u file(s) checked, %u complete here already, %u arrived damaged (NOT copied)",
        pass.checked, pass.already, pass.damaged);
  else if (state->resume)
    receive_view_guide(state->window, "\nfinished copying: %u file(s) checked, %u complete here already", pass.checked,
                       pass.already);
  else
    receive_view_guide(state->window, "\nfinished copying");
  receive_view_progress_range(state->window, 100);
  receive_view_enable(state->window, IDC_RECV_COPY, pass.count != 0 && state->tree.root != nullptr);
  set_copy_controls(state, true);
  report_refused(state, pass);
}
