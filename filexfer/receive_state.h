// The receiving side of a file call: fetching the list into the tree model
// and copying the ticked files, each through a temporary file.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "calls/net_reader.h"
#include "core/call_record.h"
#include "core/globals.h"
#include "filexfer/receive_tree.h"

// A list never holds more entries than this, whatever its count line says.
constexpr uint32_t LIST_MAX_ENTRIES = 250000;
// Nor more path text than this in all (a line may hold 32 KiB).
constexpr size_t LIST_MAX_TEXT = 32u << 20;
// The longest local path a file may be stored under.
constexpr size_t TARGET_PATH_MAX = 259;

struct ReceiveState {
  UiWindow window = nullptr;
  CallRecord* call = nullptr;
  ReceiveTree tree;
  std::vector<uint32_t> sizes;  // by entry number; grows with the entries that arrive
  uint32_t announced = 0;       // N of the count line
  uint32_t loaded = 0;
  size_t text = 0;  // bytes of the paths loaded
  // The call's lines, and what the sender sent past them, which the file
  // data takes before the socket.
  std::unique_ptr<NetReader> reader;
};

// One press of "Copy Files".
struct CopyPass {
  uint32_t count = 0;
  uint64_t bytes = 0;
  const char* folder = nullptr;
  ReceiveState* state = nullptr;
  TreeItem* stop = nullptr;
  uint32_t refused = 0;  // entries whose local path was refused
  char refused_names[1024] = "";
};

// Entry from the answering thread of a granted file call: logs it, runs the
// receive window on this thread and returns when it closed.
void receive_files_start(CallRecord* record);

// "List Files": requests and loads the list. 0 when loaded (perhaps with a
// "LIST NOT OK" report), non-zero when the window must close.
int receive_list(ReceiveState* state);

// One line of the list after the count line (CR LF stripped, not "."):
// loads it into the tree and the size table when it is the next entry, and
// tells whether it did.
bool list_take_entry(ReceiveState* state, const char* line);

// Ticks or clears an item and what is below it, then shows the totals.
void toggle_mark(ReceiveState* state, TreeItem* item);

// "Copy Files" over the subtree of `selected` (the root when null).
void receive_copy(ReceiveState* state, const char* folder, TreeItem* selected);

// Copies one file through a temporary file in its target's folder, taking
// what `ahead` (or none) has buffered before the socket: true when stored;
// false when it failed (the call is then hung up, the target untouched, the
// temporary file gone, and the failure reported).
bool receive_file(UiWindow window, CallRecord* call, NetReader* ahead, const char* target, uint32_t size);

// The temporary file beside a target (the platform's part): creates an empty
// file with a unique name in `folder` and returns true, else false.
bool xfer_temp_file(const char* folder, char* out, int capacity);
