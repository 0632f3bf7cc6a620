// Long paths natively: the POSIX calls take them as they are.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/long_path.h"

namespace {

thread_local int last_error = 0;

bool failed() {
  last_error = errno;
  return false;
}

}  // namespace

FILE* lp_fopen(const char* path, const char* mode) {
  FILE* f = fopen(path, mode);
  if (!f) last_error = errno;
  return f;
}

struct LpFile {
  int fd;
};

LpFile* lp_open_write(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    last_error = errno;
    return nullptr;
  }
  return new LpFile{fd};
}

LpFile* lp_open_append(const char* path, bool) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd < 0) {
    last_error = errno;
    return nullptr;
  }
  return new LpFile{fd};
}

bool lp_write(LpFile* file, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = write(file->fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? failed() : (last_error = ENOSPC, false);
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool lp_close(LpFile* file) {
  const int r = close(file->fd);
  delete file;
  return r == 0 || failed();
}

SysPathKind lp_path_kind(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return SYS_PATH_NONE;
  if (S_ISDIR(st.st_mode)) return SYS_PATH_FOLDER;
  return S_ISREG(st.st_mode) ? SYS_PATH_FILE : SYS_PATH_NONE;
}

bool lp_file_info(const char* path, long long* size, time_t* modified) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return failed();
  *size = static_cast<long long>(st.st_size);
  *modified = st.st_mtime;
  return true;
}

bool lp_make_folders_for(const char* path, char* failed_folder, size_t capacity) {
  std::string at;
  for (const char* p = path; *p; ++p) {
    if ((*p == '/' || *p == '\\') && !at.empty()) {
      struct stat st;
      if (stat(at.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
          snprintf(failed_folder, capacity, "%s", at.c_str());
          last_error = ENOTDIR;
          return false;
        }
      } else if (mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) {
        snprintf(failed_folder, capacity, "%s", at.c_str());
        return failed();
      }
    }
    at += *p == '\\' ? '/' : *p;
  }
  return true;
}

bool lp_create_unique(const char* folder, const char* prefix, const char* suffix, char* out, size_t capacity) {
  const size_t n = strlen(folder);
  const char* sep = n > 0 && folder[n - 1] != '/' && folder[n - 1] != '\\' ? "/" : "";
  static std::atomic<unsigned> counter{0};  // receive windows run on threads of their own
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const unsigned number = (static_cast<unsigned>(getpid()) << 12) + (++counter & 0xfff) + attempt * 7919u;
    const int w = snprintf(out, capacity, "%s%s%s%08x%s", folder, sep, prefix, number, suffix);
    if (w < 0 || static_cast<size_t>(w) >= capacity) {
      last_error = ENAMETOOLONG;
      return false;
    }
    const int fd = open(out, O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    if (errno != EEXIST) return failed();
  }
  return failed();
}

bool lp_replace(const char* from, const char* to) { return rename(from, to) == 0 || failed(); }

bool lp_seek(FILE* file, uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 || failed();
}

bool lp_set_plain(const char* path, time_t modified) {
  // A dot at the front hides a file here: nothing to clear.
  const struct timespec times[2] = {{modified, 0}, {modified, 0}};
  return utimensat(AT_FDCWD, path, times, 0) == 0 || failed();
}

bool lp_remove(const char* path) { return remove(path) == 0 || failed(); }

bool lp_scan_folder(const char* folder, void (*visit)(void* arg, const char* name, bool representable), void* arg) {
  DIR* dir = opendir(folder);
  if (!dir) return failed();
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    visit(arg, entry->d_name, true);
  }
  closedir(dir);
  return true;
}

namespace {

// Windows-1252 at 0x80..0x9F; the rest of its upper half is Latin-1. The five
// holes map to the control characters of the same number, as Windows does.
const uint16_t CP1252_HIGH[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void put_utf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next code point of strict UTF-8 at *p (advanced), or -1 for a byte
// that starts none.
long next_utf8(const unsigned char** p) {
  const unsigned char* s = *p;
  const unsigned char c = s[0];
  int more = 0;
  uint32_t value = 0;
  uint32_t least = 0;
  if (c < 0x80) {
    *p = s + 1;
    return c;
  }
  if ((c & 0xE0) == 0xC0) {
    more = 1, value = c & 0x1F, least = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    more = 2, value = c & 0x0F, least = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    more = 3, value = c & 0x07, least = 0x10000;
  } else {
    *p = s + 1;
    return -1;
  }
  for (int i = 1; i <= more; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      *p = s + i;
      return -1;
    }
    value = (value << 6) | (s[i] & 0x3F);
  }
  *p = s + 1 + more;
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  return static_cast<long>(value);
}

}  // namespace

std::string lp_from_code_page(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    put_utf8(*p >= 0x80 && *p < 0xA0 ? CP1252_HIGH[*p - 0x80] : *p, &out);
  return out;
}

bool lp_to_code_page(const char* text, std::string* out) {
  out->clear();
  bool exact = true;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    const long c = next_utf8(&p);
    int byte = c >= 0 && (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) ? static_cast<int>(c) : -1;
    for (int i = 0; byte < 0 && c >= 0 && i < 32; ++i)
      if (CP1252_HIGH[i] == c) byte = 0x80 + i;
    if (byte < 0) {
      exact = false;
      byte = '?';
    }
    *out += static_cast<char>(byte);
  }
  return exact;
}

int lp_last_error() { return last_error; }

const char* lp_error_text(int error, char* out, size_t capacity) {
  snprintf(out, capacity, "%s", strerror(error));
  return out;
}
