// What the parts of the messages store share among themselves (the append,
// the archive and the count); nothing outside notes/message_*.cpp uses it.
#pragma once
#include <mutex>
#include <string>

namespace message_store_detail {

// The store lock: around every append, read, count snapshot and archiving.
std::mutex& lock();

// These run with the lock held.
// Appends the bytes whole or not at all, beginning on a fresh line
// (`new_line` says whether a line end had to go first).
bool append_whole(const std::string& path, const char* text, size_t length, bool* new_line);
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
