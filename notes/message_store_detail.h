// What the parts of the messages store share among themselves (the append,
// the archive and the count); nothing outside notes/message_*.cpp uses it.
#pragma once
#include <mutex>
#include <string>

namespace message_store_detail {

// The store lock: around every append, read, count snapshot and archiving.
std::mutex& lock();

// One text to append, and what became of it.
struct Entry {
  const char* text;
  size_t length;
  bool new_line;  // a line end had to go before it
  bool stored;
};

// These run with the lock held.
// Appends the texts one after another in one opening of the file, each whole
// or not at all and each beginning on a fresh line. After a failed write
// the file is cut back to the end of the last whole entry, and the entries
// from the failed one on are not stored.
void append_whole(const std::string& path, Entry* entries, size_t count);
// Cuts a file back to `size` bytes.
void truncate_to(const std::string& path, long long size);
// Reads `length` bytes from `offset`; false when the file cannot be read.
bool read_range(const std::string& path, long long offset, long long length, std::string* out);
// The offset of the first entry at or after `from` within `window` bytes, or -1.
long long entry_start(const std::string& path, long long from, long long window);
// The window must read its page again (the file was rewritten).
void mark_rewritten();
// One more message stored (the counters).
void count_added();

}  // namespace message_store_detail

// With the lock held, after an append: moves the oldest entries to the dated
// archive when the file has passed its bound.
void message_archive_if_due(const std::string& path);
