// The bound of the messages file: past it, the oldest entries move to a dated
// archive file beside it. Nothing is ever deleted: the archive only grows,
// and a move that cannot be finished leaves both files as they were.
#include <cstdio>
#include <ctime>
#include <string>

#include "notes/message_store.h"
#include "notes/message_store_detail.h"
#include "notes/messages.h"
#include "platform/sys.h"

namespace {

constexpr long long COPY_PIECE = 64 * 1024;
// How far to look for the first entry after the cut.
constexpr long long ENTRY_WINDOW = 256 * 1024;
// After a move that failed, the file grows by this much before the next try,
// so that a full disk does not cost a copy per message.
constexpr long long RETRY_GROWTH = 1024 * 1024;

std::string last_archive;
long long retry_at = 0;

// Copies [offset, offset + length) of one file to the end of an open one.
bool copy_range(const std::string& from, long long offset, long long length, FILE* to) {
  std::string piece;
  while (length > 0) {
    const long long n = length < COPY_PIECE ? length : COPY_PIECE;
    if (!message_store_detail::read_range(from, offset, n, &piece) || static_cast<long long>(piece.size()) != n)
      return false;
    if (fwrite(piece.data(), 1, piece.size(), to) != piece.size()) return false;
    offset += n;
    length -= n;
  }
  return true;
}

bool write_kept_part(const std::string& path, const std::string& temp, long long cut, long long size) {
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = copy_range(path, cut, size - cut, f);
  return fclose(f) == 0 && ok;
}

// The oldest part goes to the end of the archive, beginning on a line of its own.
bool append_oldest_part(const std::string& path, const std::string& archive, long long cut) {
  long long start = sys_file_size(archive.c_str());
  if (start < 0) start = 0;
  FILE* f = fopen(archive.c_str(), "a+b");
  if (!f) return false;
  bool ok = true;
  if (start > 0 && fseek(f, -1, SEEK_END) == 0) {
    const int c = fgetc(f);
    fseek(f, 0, SEEK_END);
    if (c != '\n') ok = fwrite("\r\n", 1, 2, f) == 2;
  }
  ok = ok && copy_range(path, 0, cut, f);
  ok = fclose(f) == 0 && ok;
  if (!ok) message_store_detail::truncate_to(archive, start);
  return ok;
}

std::string todays_archive(const std::string& path) {
  struct tm now {};
  sys_local_time(sys_now(), &now);
  return message_archive_path(path, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

bool move_oldest(const std::string& path, long long size) {
  const long long cut = message_store_detail::entry_start(path, size - message_store_bound() / 2, ENTRY_WINDOW);
  if (cut <= 0) return false;
  const std::string archive = todays_archive(path);
  const std::string temp = path + ".new";
  const long long archive_size = sys_file_size(archive.c_str());
  if (!write_kept_part(path, temp, cut, size)) {
    remove(temp.c_str());
    return false;
  }
  if (!append_oldest_part(path, archive, cut)) {
    remove(temp.c_str());
    return false;
  }
  if (!sys_replace_file(temp.c_str(), path.c_str())) {
    // The store is as it was: the archive must not keep a second copy.
    if (archive_size < 0)
      remove(archive.c_str());
    else
      message_store_detail::truncate_to(archive, archive_size);
    remove(temp.c_str());
    return false;
  }
  last_archive = archive;
  return true;
}

}  // namespace

std::string message_archive_path(const std::string& store, int year, int month, int day) {
  const size_t slash = store.find_last_of("\\/");
  const size_t dot = store.find_last_of('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = has_extension ? store.substr(0, dot) : store;
  const std::string extension = has_extension ? store.substr(dot) : std::string();
  char date[32];
  snprintf(date, sizeof date, "-%04d-%02d-%02d", year, month, day);
  return stem + date + extension;
}

std::string message_store_archive_name() {
  std::lock_guard<std::mutex> hold(message_store_detail::lock());
  return last_archive;
}

void message_archive_if_due(const std::string& path) {
  const long long size = sys_file_size(path.c_str());
  if (size <= message_store_bound() || size < retry_at) return;
  // A count reads the file without the lock: it must see the file it began on.
  if (message_store_counting()) return;
  if (move_oldest(path, size)) {
    retry_at = 0;
    message_store_detail::mark_rewritten();
  } else {
    retry_at = size + RETRY_GROWTH;
  }
}
