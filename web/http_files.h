// The three files the server sends, kept in memory while they stay as they
// are: opening a file costs far more than answering from memory, and a
// personal page is small and asked for again and again.
#pragma once
#include <cstddef>
#include <ctime>

constexpr size_t HTTP_CACHED_MAX = 64 * 1024;  // larger files are read for each request

// A file as just looked up (sys_file_info). Its change time tells a file put
// in its place with the same size and modification time (a copy that keeps
// times, an unpacked archive) from the one held.
struct HttpFileStamp {
  time_t modified;
  long long size;
  time_t changed;
};

// Copies the contents of `path` into `out` (room for HTTP_CACHED_MAX bytes)
// from memory, reading the file when it is not held or any of its stamp has
// changed. False when the file is too large to hold, was changed a moment
// ago, or cannot be read in full: the caller then reads it itself.
bool http_files_copy(const char* path, const HttpFileStamp& stamp, char* out);
