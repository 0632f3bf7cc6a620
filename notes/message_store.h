// The messages file as the answering threads and the Messages window share
// it: whole-or-absent appends under the store lock, the bound that moves the
// oldest entries to a dated archive, the count of stored messages taken off
// the main thread, and the newest text handed to the window without making
// an appender wait for it.
#pragma once
#include <string>

// Appends a text to the store (file and, through the window's queue, its
// pane) under the store lock. The entry is whole or absent: a failed or short
// write is undone, and an entry never starts inside a line left unfinished.
// `counts` adds one to messages_received. True when it reached the file, or
// the store has no file; false when nothing of it was kept in the file.
bool message_store_append(const std::string& text, bool to_file, bool counts);

// What the window has not shown yet: the texts appended since the last take,
// in order. `reload` is set when they no longer fit the queue or the file was
// rewritten (archived): the window then reads its newest page again.
void message_store_take_new(std::string* text, bool* reload);

// Bytes waiting for the window at most; beyond it the window reloads instead.
constexpr size_t MESSAGE_STORE_QUEUE_MAX = 1024 * 1024;

// Counts the message headers of the file on a thread of its own; the counters
// become right when it ends (messages received this run before it stay
// unread when `keep_unread`). The main window is told.
void message_store_count_start(bool keep_unread);
// The count as message_store_count_start takes it, on the calling thread.
void message_store_count_now(bool keep_unread);
// True while a count runs.
bool message_store_counting();

// Reads `length` bytes of the file from `offset` under the store lock (so that
// no archiving moves them meanwhile); false when it cannot be read.
bool message_store_read(long long offset, long long length, std::string* out);
// The file's size now (under the store lock), 0 without a file.
long long message_store_size();

// Rewrites the file as its first `keep_head` bytes followed by `tail`, under
// the store lock: 0, -1 when it cannot be written (the file stays as it was),
// -2 when the window has not taken every new text yet (nothing written).
int message_store_rewrite(long long keep_head, const std::string& tail);

// The archive file the oldest entries went to last, empty before any.
std::string message_store_archive_name();

// The largest size of the file in bytes (the MesgMax setting, megabytes, at
// least one).
long long message_store_bound();

// The dated archive beside a messages file: "Vesk.vem" on 2024-05-01 is
// "Vesk-2024-05-01.vem" (a name without an extension gets none).
std::string message_archive_path(const std::string& store, int year, int month, int day);

// The first message header of a piece of the file that starts at a line
// start when `line_start`: its index, or std::string::npos when it has none.
size_t message_first_header(const std::string& text, bool line_start);

// The offset of the first entry at or after `from` (reading at most
// `window` bytes from there), or -1 when none starts there.
long long message_store_entry_start(long long from, long long window);
