// The sender's list of files: every path handed in, folders expanded into
// the files below them, in ascending byte order of the paths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Longest path the list offers (its entry line must fit the receiver's line);
// longer ones are left out and named.
constexpr size_t FILE_PATH_MAX = 32700;

struct FileEntry {
  uint64_t size;     // bytes, when the list was built
  int64_t modified;  // seconds since 1970, when the list was built
  char* path;        // owned, UTF-8
};

// Files this large travel only to receivers that take 64-bit sizes.
constexpr uint64_t FILE_SIZE_32_LIMIT = 4294967296ull;

// Why a file was left out of the list.
enum FileSkipReason {
  FILE_TOO_LARGE = 1,
  FILE_PATH_TOO_LONG = 2,
  FILE_NAME_NOT_IN_CODE_PAGE = 3,  // for a receiver that takes the code page's names only
  FILE_NAME_NOT_TEXT = 4,          // no UTF-8 form (a lone half of a UTF-16 pair)
};

struct FileSkip {
  FileSkipReason reason;
  char* path;  // owned
};

struct FileList {
  std::vector<FileEntry> entries;  // in list order once file_list_sort ran
  std::vector<FileSkip> skipped;
};

// Adds one path (UTF-8): a file with its size and time, a folder with every file
// below it (never a partial file a transfer left there). Returns the number
// of files added; a path that cannot be examined adds 0.
int file_list_add_path(FileList* list, const char* path);

// Adds every file below a folder, at any depth (folders are walked with a
// list, not by recursion). Returns the number added.
int file_list_add_folder(FileList* list, const char* folder);

// Copies the path into the list: 1, or 0 when memory ran out.
int file_list_insert(FileList* list, const char* path, uint64_t size, int64_t modified = 0);

// Reads each entry's size and modification time again, for a list offered
// once more: a file changed since then is offered as it is now, so that a
// receiver holding part of its older self starts it over. An entry that can
// no longer be read, or that grew to 4 GiB or more from below that, stays as
// it was listed.
void file_list_refresh(FileList* list);

// For a receiver that takes only 32-bit sizes: moves the files of 4 GiB and
// more to the left-out ones. Returns how many moved.
size_t file_list_drop_large(FileList* list);

// For a receiver that takes the code page's names only (today's lines):
// moves the files whose path has letters the code page lacks to the left-out
// ones. Returns how many moved.
size_t file_list_drop_beyond_code_page(FileList* list);

// Puts the entries in ascending byte order of their paths; of equal paths the
// one added later comes first, so duplicates stay.
void file_list_sort(FileList* list);

void file_list_free(FileList* list);

// The left-out files for a report: "name (why)" lines, at most `max_names`
// of them and then "... and %u more". Returns the text's length.
int file_list_skipped_text(const FileList* list, char* out, size_t capacity, int max_names);
