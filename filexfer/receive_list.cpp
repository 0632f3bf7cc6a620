// "List Files": the list request, the count line and the entries, into the
// tree model. The count on the wire sizes nothing: the size table grows with
// the entries that actually arrive.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "calls/net.h"
#include "core/ui_port.h"
#include "filexfer/filexfer_ids.h"
#include "filexfer/path_text.h"
#include "filexfer/receive_state.h"
#include "filexfer/receive_view.h"
#include "filexfer/tree_names.h"
#include "filexfer/xfer_io.h"
#include "filexfer/xfer_wire.h"

namespace {

constexpr int LINE_CAPACITY = XFER_LINE_MAX;

// One line, its CR LF or LF taken off (one longer than the line's room is
// cut to it): its length, 0 after the time limit, -1 when the
// connection is gone.
int read_list_line(ReceiveState* state, char* line) {
  // An over-long line keeps its start, so that its entry number still counts.
  static const NetLineRule LIST_LINE = {NET_END_LF, NET_LONG_CUT, true};
  int length = 0;
  const NetLineResult r = net_reader_line(state->reader.get(), LIST_LINE, line, LINE_CAPACITY + 1, &length,
                                          net_deadline(XFER_WAIT_TIMEOUT), true);
  return r == NET_LINE_ENDED ? -1 : length;
}

// Names the disk would not keep apart get their own; the user is told.
void keep_names_apart(ReceiveState* state) {
  const std::vector<TreeItem*> renamed = tree_keep_apart(&state->tree);
  if (renamed.empty()) return;
  std::string names;
  for (size_t i = 0; i < renamed.size() && i < static_cast<size_t>(REPORT_NAMES); ++i)
    names += "\n" + path_cut_middle(renamed[i]->text, REPORT_NAME_WIDTH / 2) + " as \"" +
             path_cut_middle(renamed[i]->local, REPORT_NAME_WIDTH / 2) + "\"";
  if (renamed.size() > static_cast<size_t>(REPORT_NAMES)) names += "\n...";
  alertf(state->window, 0, "Vesk File",
         "%u name(s) differ from another only in case and would overwrite it here; they are kept as:%s",
         static_cast<unsigned>(renamed.size()), names.c_str());
}

// The call record borrows the vector's buffer instead of copying it. Growth during the list can
// move that buffer, so receive_list calls this again once reading has ended, and
// receive_files_start clears the pointer before the vector dies.
void keep_table(ReceiveState* state) {
  state->call->mlen = static_cast<int32_t>(state->announced);
  state->call->sizs = state->sizes.data();
}

void show_loaded(ReceiveState* state, uint32_t* shown) {
  receive_view_progress_pos(state->window, state->loaded);
  const uint32_t percent = static_cast<uint32_t>(xfer_muldiv(state->loaded, 100, state->announced));
  if (percent != *shown) {
    *shown = percent;
    receive_view_percent(state->window, percent);
  }
}

// Reads entries until the "." line: 0, or -1 when the connection failed.
int read_entries(ReceiveState* state, char* line, uint32_t* errors) {
  uint32_t shown = 101;
  for (;;) {
    const int n = read_list_line(state, line);
    if (n < 0) return -1;
    if (n == 0) continue;  // an empty line, or nothing for an hour: go on
    if (line[0] == '.' && line[1] == '\0') {
      show_loaded(state, &shown);
      return 0;
    }
    if (list_take_entry(state, line, n >= LINE_CAPACITY) == LIST_BAD) {
      *errors += 1;
      continue;
    }
    // Each step of the bar repaints it: a long list shows its progress when due.
    if (xfer_view_due()) show_loaded(state, &shown);
  }
}

}  // namespace

int receive_list(ReceiveState* state) {
  receive_view_enable(state->window, IDC_RECV_LIST, false);
  receive_view_enable(state->window, IDC_RECV_COPY, false);
  net_send_text(&state->call->sock, XFER_LIST_REQUEST);

  if (!state->reader) {
    state->reader.reset(new (std::nothrow) NetReader);
    if (state->reader) net_reader_init(state->reader.get(), &state->call->sock, true);
  }
  char* line = static_cast<char*>(malloc(LINE_CAPACITY + 1));
  if (!line || !state->reader) {
    free(line);
    net_close(&state->call->sock);
    alert_box(TEMPLATE_REPORT, state->window, 0, "Vesk File", "no mem");
    return 1;
  }
  line[LINE_CAPACITY] = '\0';
  if (read_list_line(state, line) < 0 || !xfer_parse_count(line, &state->announced)) {
    net_close(&state->call->sock);
    alertf(state->window, 0, "Protocol error", "The remote computer did not send a file count\nI received:\n%s", line);
    free(line);
    return 1;
  }
  state->sizes.assign(1, 0);  // entry 0 stays 0
  state->resume = (state->call->opts & CF_RESUME) != 0;
  state->modified.clear();
  state->partial_names.clear();
  state->loaded = 0;
  state->text = 0;
  state->list_refused = RefusedEntries();
  keep_table(state);
  receive_view_guide(state->window, "\nReceiving LIST of %u files", state->announced);
  receive_view_progress_range(state->window, state->announced);

  uint32_t errors = 0;
  tree_load_begin(&state->tree);
  const int r = read_entries(state, line, &errors);
  tree_load_end(&state->tree);
  free(line);
  keep_table(state);
  if (r < 0) {
    net_close(&state->call->sock);
    alert_box(TEMPLATE_REPORT, state->window, 0, "Vesk File",
              state->cancelled ? "Listing the files was cancelled." : "The other person has disconnected");
    return 1;
  }
  net_send_text(&state->call->sock, XFER_LIST_ACK);
  if (errors > 0 || state->loaded != state->announced)
    alertf(state->window, 0, "Vesk File", "LIST NOT OK\nexpected %u items, received %u items", state->announced,
           state->loaded);
  const std::string refused = list_refused_report(state);
  if (!refused.empty()) alert_box(TEMPLATE_REPORT, state->window, 0, "Vesk File", refused.c_str());
  keep_names_apart(state);
  return 0;
}

// A null item is accepted: tree_toggle ignores it and the totals are still shown.
void toggle_mark(ReceiveState* state, TreeItem* item) {
  tree_toggle(&state->tree, item);
  receive_view_images(state->window, &state->tree);
  uint32_t count = 0;
  uint64_t bytes = 0;
  tree_ticked_totals(&state->tree, state->sizes, &count, &bytes);
  receive_view_guide(state->window,
                     "Click on any filename to checkmark the files for copying.\nPress 'Copy Files' to receive the "
                     "selected files.");
  receive_view_selection(state->window, count, bytes);
  receive_view_enable(state->window, IDC_RECV_COPY, count > 0);
}
