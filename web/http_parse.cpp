// Reading a web request: request line, method, extension, conditional date.
#include "web/http_parse.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/sys.h"

namespace {

// Turns the text of a request header into an HttpRequestInfo and decides which file setting and
// Content-Type answer it. http_parse_request checks the request line, then the method, and only
// then takes the extension and the date, stopping with a status at the first failure. An extension
// becomes a type index that chooses both the file setting and the Content-Type, so the tables have
// to agree on its numbering. The if_modified result points into the caller's buffer, which must
// outlive it.
enum FileSetting { PAGE, PICTURE, ARCHIVE };

struct ExtensionRow {
  const char* extension;
  int type_index;
};

// Every extension that is not the page's; anything unlisted is type 0.
const ExtensionRow EXTENSIONS[] = {
    {"htm", 0},   {"html", 0}, {"txt", 1}, {"text", 1}, {"gif", 2}, {"jpg", 3}, {"jpeg", 3}, {"jpe", 3},  {"jfif", 3},
    {"pjpeg", 3}, {"pjp", 3},  {"exe", 4}, {"bin", 4},  {"zip", 5}, {"z", 6},   {"gz", 7},   {"gtar", 8}, {"tar", 9},
};

const char* const CONTENT_TYPES[HTTP_TYPE_COUNT] = {
    "text/html",
    "text/plain",
    "image/gif",
    "image/jpeg",
    "application/octet-stream",
    "application/x-zip-compressed",
    "application/x-compress",
    "application/x-gzip",
    "application/x-gtar",
    "application/x-tar",
};

// The limits follow the order of CONTENT_TYPES: 0 and 1 are text, 2 and 3 images, the rest
// downloads. A type inserted in the middle shifts both these limits and the indexes in EXTENSIONS.
FileSetting file_of_type(int type_index) {
  if (type_index <= 1) return PAGE;
  if (type_index <= 3) return PICTURE;
  return ARCHIVE;
}

struct MethodRow {
  const char* word;  // with its blank
  HttpMethod method;
};

// The blank in each word makes a match cover the whole method, so "GETX /" does not pass as GET.
const MethodRow METHODS[] = {
    {"GET ", HTTP_METHOD_GET},      {"HEAD ", HTTP_METHOD_HEAD},     {"POST ", HTTP_METHOD_OTHER},
    {"LINK ", HTTP_METHOD_OTHER},   {"UNLINK ", HTTP_METHOD_OTHER},  {"TRACE ", HTTP_METHOD_OTHER},
    {"DELETE ", HTTP_METHOD_OTHER}, {"OPTIONS ", HTTP_METHOD_OTHER}, {"CONNECT ", HTTP_METHOD_OTHER},
};

// The extension of the path that starts at `path`: after its first dot up to
// the end of the path (blank, or the closing quote when it began with one), CR or LF.
void take_extension(const char* path, HttpRequestInfo* info) {
  char end = ' ';
  if (*path == '"') {
    end = '"';
    ++path;
  }
  const char* p = path;
  while (*p && *p != end && *p != '\r' && *p != '\n' && *p != '.') ++p;
  // For "/ HTTP/1.0" the scan stops at the blank, so the dot of the version is not taken for an
  // extension.
  if (*p != '.') return;
  const char* start = p + 1;
  const char* stop = start;
  while (*stop && *stop != end && *stop != '\r' && *stop != '\n') ++stop;
  size_t length = static_cast<size_t>(stop - start);
  // One byte is kept for the NUL: 15 characters fit in the 16, and a longer extension leaves the
  // field empty with only the flag set.
  if (length >= sizeof info->extension) {
    info->extension_too_long = true;
    return;
  }
  memcpy(info->extension, start, length);
  info->extension[length] = '\0';
}

const char* find_if_modified(const char* rest) {
  static const char KEY[] = "If-Modified-Since: ";
  const char* found = strstr(rest, KEY);
  // sizeof counts the NUL, so 20 - 1 skips the 19 characters of KEY and lands on the date.
  return found ? found + sizeof KEY - 1 : nullptr;
}

const char* const LONG_DAYS[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace

int http_pick_file(const char* extension, const char** file) {
  while (*extension == '.') ++extension;
  int type_index = 0;
  for (const ExtensionRow& row : EXTENSIONS)
    if (text_equal_nocase(extension, row.extension)) {
      type_index = row.type_index;
      break;
    }
  if (file) {
    switch (file_of_type(type_index)) {
      case PAGE:
        *file = HttpFil;
        break;
      case PICTURE:
        *file = HttpPic;
        break;
      case ARCHIVE:
        *file = HttpZip;
        break;
    }
  }
  return type_index;
}

const char* http_content_type(int type_index) {
  if (type_index < 0 || type_index >= HTTP_TYPE_COUNT) return CONTENT_TYPES[0];
  return CONTENT_TYPES[type_index];
}

int http_file_type(const char* file_name) {
  const char* dot = strrchr(file_name, '.');
  if (!dot) return 0;
  return http_pick_file(dot + 1, nullptr);
}

bool http_request_line_ok(const char* buffer) {
  const char* cr = strchr(buffer, '\r');
  if (!cr || cr[1] != '\n') return false;
  const char* lf = strchr(buffer, '\n');
  if (lf != cr + 1) return false;  // the request line ended with a bare LF
  const char* blank = cr;
  while (blank > buffer && blank[-1] != ' ') --blank;
  if (blank == buffer) return false;
  const char* p = blank;  // just past the last blank before the CR
  if (strncmp(p, "HTTP/", 5) != 0) return false;
  p += 5;
  while (isdigit(static_cast<unsigned char>(*p))) ++p;
  if (*p != '.') return false;
  ++p;
  while (isdigit(static_cast<unsigned char>(*p))) ++p;
  return p == cr;
}

HttpMethod http_method(const char* buffer, const char** path) {
  for (const MethodRow& row : METHODS) {
    if (text_starts_nocase(buffer, row.word)) {
      if (path) *path = buffer + strlen(row.word);
      return row.method;
    }
  }
  if (path) *path = buffer;
  return HTTP_METHOD_UNKNOWN;
}

void http_parse_request(const char* buffer, HttpRequestInfo* info) {
  memset(info, 0, sizeof *info);
  // Zero is HTTP_METHOD_GET, so after the memset a refused request would otherwise read as a GET.
  info->method = HTTP_METHOD_UNKNOWN;
  if (!http_request_line_ok(buffer)) {
    info->status = 400;
    return;
  }
  const char* path = buffer;
  info->method = http_method(buffer, &path);
  if (info->method == HTTP_METHOD_UNKNOWN) {
    info->status = 400;
    return;
  }
  if (info->method == HTTP_METHOD_OTHER) {
    info->status = 501;
    return;
  }
  take_extension(path, info);
  // http_request_line_ok has already found an LF, so strchr cannot return nullptr here.
  info->if_modified = find_if_modified(strchr(buffer, '\n') + 1);
}

size_t http_header_end(const char* data, size_t length) {
  for (size_t i = 0; i + 1 < length; ++i) {
    if (data[i] != '\n') continue;
    if (data[i + 1] == '\n') return i + 2;
    // For the five bytes A CR LF CR LF, the LF at 2 is followed by CR and LF, giving 5. If the
    // data ends after the second CR, the result stays 0 until more arrives.
    if (i + 2 < length && data[i + 1] == '\r' && data[i + 2] == '\n') return i + 3;
  }
  return 0;
}

bool http_first_line_complete(const char* data, size_t length) { return memchr(data, '\n', length) != nullptr; }

size_t http_format_gmt(char* buffer, size_t capacity, time_t when, int form) {
  if (capacity == 0) return 0;
  buffer[0] = '\0';
  struct tm t {};
  if (!sys_utc_time(when, &t) || t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11) return 0;
  int n;
  if (form == 0)
    n = snprintf(buffer, capacity, "%s, %02d %s %04d %02d:%02d:%02d GMT", text_day_name(t.tm_wday), t.tm_mday,
                 text_month_name(t.tm_mon), t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  else
    n = snprintf(buffer, capacity, "%s, %02d-%s-%02d %02d:%02d:%02d GMT", LONG_DAYS[t.tm_wday], t.tm_mday,
                 text_month_name(t.tm_mon), t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec);
  // snprintf returns the length the whole text needs, so a value of capacity or more means it was
  // cut; a partial date is dropped.
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n);
}

bool http_not_modified(const char* value, time_t modified) {
  if (!value) return false;
  for (int form = 0; form < 2; ++form) {
    char date[64];
    size_t length = http_format_gmt(date, sizeof date, modified, form);
    // The file's time is compared as text, so a date one second later does not match, while text
    // after the date is ignored. A failed format has length 0 and is skipped, as its empty text is
    // a prefix of anything.
    if (length > 0 && text_starts_nocase(value, date)) return true;
  }
  return false;
}
