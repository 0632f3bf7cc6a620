// The receiving side of a file call: fetching the list into the tree model
// and copying the ticked files, each through a temporary file.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calls/net_reader.h"
#include "core/call_record.h"
#include "core/globals.h"
#include "filexfer/receive_tree.h"
#include "filexfer/xfer_resume.h"

// A list never holds more entries than this, whatever its count line says.
constexpr uint32_t LIST_MAX_ENTRIES = 250000;
// Nor more path text than this in all (a line may hold 32 KiB).
constexpr size_t LIST_MAX_TEXT = 32u << 20;
// A report names at most this many entries, each cut to a line.
constexpr int REPORT_NAMES = 8;
constexpr size_t REPORT_NAME_WIDTH = 120;

// Entries set aside with a reason, for one report at the end.
struct RefusedEntries {
  uint32_t count = 0;
  std::string names;  // the first REPORT_NAMES of them, one "\n" line each
  void add(const char* path, const char* why);
};

struct ReceiveState {
  UiWindow window = nullptr;
  CallRecord* call = nullptr;
  ReceiveTree tree;
  std::vector<uint64_t> sizes;  // by entry number; grows with the entries that arrive
  uint32_t announced = 0;       // N of the count line
  uint32_t loaded = 0;          // well-formed entries, whether their path was taken or not
  RefusedEntries list_refused;  // well-formed entries whose path the tree refused
  bool cancelled = false;       // the user closed the window
  size_t text = 0;              // bytes of the paths loaded
  // The call's lines, and what the sender sent past them, which the file
  // data takes before the socket.
  std::unique_ptr<NetReader> reader;
  // Both ends named CF_RESUME: by entry number, the sender's modification
  // time and the name of the partial file a broken transfer leaves.
  bool resume = false;
  std::vector<uint64_t> modified;
  std::vector<std::array<char, XFER_PARTIAL_NAME_SIZE>> partial_names;
};

// What this side holds of an entry below Copy To.
enum LocalHold { HOLD_NEW = 0, HOLD_PARTLY, HOLD_COMPLETE };
struct LocalFile {
  std::string target;
  std::string partial;
  LocalHold hold = HOLD_NEW;
  uint64_t have = 0;  // bytes of the partial file
};
// The entry's target and partial file and what of it is here: complete when
// the target has the listed size and time, partly when a partial file no
// longer than the listed size lies beside it.
void local_hold(const ReceiveState* state, uint32_t entry, const std::string& target, LocalFile* local);

// After a list from a resuming sender: marks each file "complete", "partly
// here (N MB of M MB)" or "new" for the files below `folder` (Copy To).
void receive_mark_local(ReceiveState* state, const char* folder);

// Deletes the partial files below `folder` older than `days`; at most
// `folders` folders are looked at. Returns how many went.
int receive_sweep_partials(const char* folder, int days, int folders = 20000);

// One press of "Copy Files".
struct CopyPass {
  uint32_t count = 0;
  uint64_t bytes = 0;
  const char* folder = nullptr;
  ReceiveState* state = nullptr;
  TreeItem* stop = nullptr;
  RefusedEntries unsafe;    // would not lie below Copy To
  RefusedEntries too_long;  // no file system holds the path
  RefusedEntries failed;    // could not be stored here (already reported)
  uint32_t checked = 0;     // arrived with a digest that matched
  uint32_t damaged = 0;     // arrived with a digest that did not match (already reported)
  uint32_t already = 0;     // complete here already, not fetched
};

// Entry from the answering thread of a granted file call: logs it, runs the
// receive window on this thread and returns when it closed.
void receive_files_start(CallRecord* record);

// "List Files": requests and loads the list. 0 when loaded (perhaps with a
// "LIST NOT OK" report), non-zero when the window must close.
int receive_list(ReceiveState* state);

// One line of the list after the count line (CR LF stripped, not "."): a
// well-formed line with the next number counts as loaded even when its path
// is refused, or the line was `cut` at the line limit (it is then set aside
// for the report); anything else is an error.
enum ListTake { LIST_BAD = 0, LIST_TAKEN, LIST_SET_ASIDE };
ListTake list_take_entry(ReceiveState* state, const char* line, bool cut = false);

// The report of entries set aside while the list loaded (empty for none).
std::string list_refused_report(const ReceiveState* state);

// Ticks or clears an item and what is below it, then shows the totals.
void toggle_mark(ReceiveState* state, TreeItem* item);

// "Copy Files" over the subtree of `selected` (the root when null).
void receive_copy(ReceiveState* state, const char* folder, TreeItem* selected);

// Copies one file through a temporary file in its target's folder, taking
// what `ahead` (or none) has buffered before the socket: true when stored;
// false when it failed (the call is then hung up, the target untouched, the
// temporary file gone, and the failure reported).
// Preparing the place (folders, the temporary file) comes first and is
// separate: a file that cannot be stored here is refused without a request.
struct IncomingFile {
  std::string target;
  std::string temporary;
};
// Makes the folders and the temporary file; false after reporting why.
bool receive_prepare(UiWindow window, const char* target, IncomingFile* file);
// Drops a prepared file that is not fetched.
void receive_abandon(IncomingFile* file);
bool receive_file(UiWindow window, CallRecord* call, NetReader* ahead, IncomingFile* file, uint64_t size);

// With a resuming sender: fetches what is missing of the entry into its
// partial file (continuing it from its length), checks the digest over the
// whole file and only then puts it in the target's place with the sender's
// time. A break keeps the partial file for the next offer; a digest that does
// not match deletes it and keeps the old target (and sets *damaged). False
// after reporting (the call is then hung up).
bool receive_resumed(ReceiveState* state, uint32_t entry, LocalFile* local, uint64_t size, bool* damaged = nullptr);
