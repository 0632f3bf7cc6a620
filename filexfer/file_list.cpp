#include "filexfer/file_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filexfer/folder_scan.h"
#include "filexfer/path_text.h"
#include "filexfer/xfer_resume.h"
#include "platform/long_path.h"

namespace {

char* copy_text(const char* text) {
  const size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

// If the copy cannot be allocated, the file is left out without a note.
void skip(FileList* list, FileSkipReason reason, const char* path) {
  if (char* copy = copy_text(path)) list->skipped.push_back(FileSkip{reason, copy});
}

struct FolderWalk {
  FileList* list;
  const char* folder;
  bool ends_with_separator;
  std::vector<std::string>* folders;  // still to be walked
  int added;
};

void visit_entry(void* arg, const char* name, bool representable) {
  FolderWalk* walk = static_cast<FolderWalk*>(arg);
  const char separator[2] = {walk->ends_with_separator ? '\0' : FOLDER_SEPARATOR, '\0'};
  const std::string path = std::string(walk->folder) + separator + name;
  if (xfer_is_partial_name(name)) return;  // what a broken transfer left: no file of its own
  if (!representable) {
    skip(walk->list, FILE_NAME_NOT_TEXT, path.c_str());
    return;
  }
  if (path.size() > FILE_PATH_MAX) {
    skip(walk->list, FILE_PATH_TOO_LONG, path.c_str());
    return;
  }
  if (lp_path_kind(path.c_str()) == SYS_PATH_FOLDER)
    walk->folders->push_back(path);
  else
    walk->added += file_list_add_path(walk->list, path.c_str());
}

}  // namespace

int file_list_insert(FileList* list, const char* path, uint64_t size, int64_t modified) {
  char* copy = copy_text(path);
  if (!copy) return 0;
  list->entries.push_back(FileEntry{size, modified, copy});
  return 1;
}

namespace {

// Moves the entries `leaves` picks to the left-out ones, for `reason`.
template <typename Leaves>
size_t drop_entries(FileList* list, FileSkipReason reason, Leaves leaves) {
  size_t moved = 0;
  std::vector<FileEntry> kept;
  kept.reserve(list->entries.size());
  for (FileEntry& e : list->entries) {
    if (!leaves(e)) {
      kept.push_back(e);
      continue;
    }
    list->skipped.push_back(FileSkip{reason, e.path});
    moved += 1;
  }
  list->entries.swap(kept);
  return moved;
}

}  // namespace

size_t file_list_drop_large(FileList* list) {
  return drop_entries(list, FILE_TOO_LARGE, [](const FileEntry& e) { return e.size >= FILE_SIZE_32_LIMIT; });
}

size_t file_list_drop_beyond_code_page(FileList* list) {
  return drop_entries(list, FILE_NAME_NOT_IN_CODE_PAGE, [](const FileEntry& e) {
    std::string narrowed;
    return !lp_to_code_page(e.path, &narrowed);
  });
}

void file_list_refresh(FileList* list) {
  for (FileEntry& e : list->entries) {
    long long size = 0;
    time_t modified = 0;
    if (!lp_file_info(e.path, &size, &modified) || size < 0) continue;
    const uint64_t now = static_cast<uint64_t>(size);
    if (e.size < FILE_SIZE_32_LIMIT && now >= FILE_SIZE_32_LIMIT) continue;
    e.size = now;
    e.modified = static_cast<int64_t>(modified);
  }
}

int file_list_add_path(FileList* list, const char* path) {
  if (!path || !path[0]) return 0;
  if (strlen(path) > FILE_PATH_MAX) {
    skip(list, FILE_PATH_TOO_LONG, path);
    return 0;
  }
  switch (lp_path_kind(path)) {
    case SYS_PATH_FILE: {
      long long size = 0;
      time_t modified = 0;
      if (!lp_file_info(path, &size, &modified) || size < 0) return 0;
      return file_list_insert(list, path, static_cast<uint64_t>(size), static_cast<int64_t>(modified));
    }
    case SYS_PATH_FOLDER:
      return file_list_add_folder(list, path);
    default:
      return 0;
  }
}

int file_list_add_folder(FileList* list, const char* folder) {
  std::vector<std::string> folders{folder};
  int added = 0;
  while (!folders.empty()) {
    const std::string at = folders.back();
    folders.pop_back();
    const size_t n = at.size();
    FolderWalk walk{list, at.c_str(), n > 0 && (at[n - 1] == '\\' || at[n - 1] == '/'), &folders, 0};
    if (folder_scan(at.c_str(), visit_entry, &walk)) added += walk.added;
  }
  return added;
}

void file_list_sort(FileList* list) {
  // A stable sort of the reversed list puts later duplicates first.
  std::reverse(list->entries.begin(), list->entries.end());
  // Paths a, b, a added in that order end as third, first, second. A second call would swap the
  // two equal ones again, so sort once.
  std::stable_sort(list->entries.begin(), list->entries.end(), [](const FileEntry& a, const FileEntry& b) {
    return strcmp(a.path, b.path) < 0;  // strcmp compares as unsigned bytes
  });
}

void file_list_free(FileList* list) {
  for (FileEntry& e : list->entries) free(e.path);
  for (FileSkip& s : list->skipped) free(s.path);
  list->entries.clear();
  list->skipped.clear();
}

int file_list_skipped_text(const FileList* list, char* out, size_t capacity, int max_names) {
  if (capacity == 0) return 0;
  out[0] = '\0';
  size_t used = 0;
  int shown = 0;
  for (const FileSkip& s : list->skipped) {
    if (shown == max_names) break;
    const char* why = s.reason == FILE_TOO_LARGE       ? "4 GiB or more"
                      : s.reason == FILE_PATH_TOO_LONG ? "path too long"
                      : s.reason == FILE_NAME_NOT_TEXT ? "name with no text form"
                                                       : "name not in this system's code page";
    int n = snprintf(out + used, capacity - used, "%s%s (%s)", shown ? "\n" : "", path_shown(s.path).c_str(), why);
    if (n < 0 || static_cast<size_t>(n) >= capacity - used) break;
    used += static_cast<size_t>(n);
    ++shown;
  }
  const size_t more = list->skipped.size() - static_cast<size_t>(shown);
  if (more > 0 && used < capacity) {
    int n = snprintf(out + used, capacity - used, "\n... and %u more", static_cast<unsigned>(more));
    if (n > 0 && static_cast<size_t>(n) < capacity - used) used += static_cast<size_t>(n);
  }
  return static_cast<int>(used);
}
