// The command line: switches, a call to place, or an address file to read.
#include "core/cmdline.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/net_service.h"
#include "core/text_utils.h"
#include "core/ui_port.h"
#include "platform/sys.h"

namespace {

void mark_no_memory(int* no_memory) {
  if (no_memory) *no_memory = 1;
}

// A NUL-terminated heap copy of `length` characters.
char* heap_copy_n(const char* text, size_t length) {
  char* copy = static_cast<char*>(malloc(length + 1));
  if (!copy) return nullptr;
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

const char* skip_blanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

const char* skip_word(const char* p) {
  while (*p && *p != ' ') ++p;
  return p;
}

// The kind of request a switch letter asks for, or -1 for any other letter.
int request_kind(char letter) {
  switch (letter) {
    case 't':
      return 0;
    case 'c':
      return 1;
    case 'm':
      return 2;
    case 'n':
      return 3;
    case 'e':
      return 4;
    case 'd':
      return 5;
    default:
      return -1;
  }
}

// A decimal number with an optional sign, held within the range of int.
int parse_decimal(const char* p) {
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value <= INT_MAX) value = value * 10 + (*p - '0');
    ++p;
  }
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(negative ? -value : value);
}

// /i: the name after any blanks, quoted (up to the next quote) or up to the
// next blank. Returns where parsing goes on.
const char* parse_ini_switch(const char* p) {
  p = skip_blanks(p);
  const char* name = p;
  const char* end;
  if (*p == '"') {
    name = p + 1;
    const char* quote = strchr(name, '"');
    end = quote ? quote : name + strlen(name);
    p = quote ? quote + 1 : end;
  } else {
    end = skip_word(p);
    p = end;
  }
  size_t length = static_cast<size_t>(end - name);
  if (length > 0) {
    if (length >= sizeof ini_path) length = sizeof ini_path - 1;
    snprintf(ini_path, sizeof ini_path, "%.*s", static_cast<int>(length), name);
  }
  return p;
}

// /t /c /m /n /e /d: the value runs to the end of the line; the target is the
// value up to its first comma, the text whatever follows that comma.
CallRequest* switch_request(int kind, const char* value, int* no_memory) {
  const char* comma = strchr(value, ',');
  size_t target_length = comma ? static_cast<size_t>(comma - value) : strlen(value);
  char* target = heap_copy_n(value, target_length);
  if (!target) {
    mark_no_memory(no_memory);
    return nullptr;
  }
  CallRequest* request = call_request_new(kind, target, comma ? comma + 1 : nullptr);
  free(target);
  if (!request) mark_no_memory(no_memory);
  return request;
}

bool has_address_extension(const char* path);

// An argument that is no switch and names no address file is not dropped
// without a word: the user hears what was not understood and what would be.
void report_unknown_argument(const char* argument) {
  alertf(nullptr, 0, "Vesk",
         "Vesk does not understand the argument\n\"%.200s\"\n\n"
         "It takes /p<port>, /i <settings file>, /v<n>,\n"
         "/t, /c, /m, /n, /e or /d <target>[,<text>],\n"
         "or the name of a .ves or .vesk address file.",
         argument);
}

// The rest of the line names an address file; a leading quote is dropped and
// the path ends at the last quote of the line.
CallRequest* address_file_request(const char* rest, int* no_memory) {
  size_t length = strlen(rest);
  if (*rest == '"') {
    ++rest;
    const char* last = strrchr(rest, '"');
    length = last ? static_cast<size_t>(last - rest) : strlen(rest);
  }
  char* path = heap_copy_n(rest, length);
  if (!path) {
    mark_no_memory(no_memory);
    return nullptr;
  }
  if (!has_address_extension(path)) report_unknown_argument(path);
  CallRequest* request = read_address_file(path, no_memory);
  free(path);
  return request;
}

bool has_address_extension(const char* path) {
  const char* dot = strrchr(path, '.');
  return dot && (text_equal_nocase(dot, ".ves") || text_equal_nocase(dot, ".vesk"));
}

// Reads the first line (at most ADDRESS_LINE_MAX characters, line end
// included) into `line`; returns how many bytes it took from the file.
size_t read_first_line(FILE* file, char line[ADDRESS_LINE_MAX + 1]) {
  size_t taken = 0;
  while (taken < static_cast<size_t>(ADDRESS_LINE_MAX)) {
    int c = fgetc(file);
    if (c == EOF) break;
    line[taken++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[taken] = '\0';
  // The target ends at the first CR or LF (a NUL ends it too).
  line[strcspn(line, "\r\n")] = '\0';
  return taken;
}

}  // namespace

CallRequest* read_address_file(const char* path, int* no_memory) {
  if (!path || !has_address_extension(path)) return nullptr;
  if (sys_path_kind(path) != SYS_PATH_FILE) return nullptr;
  long long size = sys_file_size(path);
  if (size < 0 || size + 2 >= ADDRESS_FILE_LIMIT) return nullptr;
  FILE* file = fopen(path, "rb");
  if (!file) return nullptr;

  char target[ADDRESS_LINE_MAX + 1];
  size_t line_length = read_first_line(file, target);
  char* text = nullptr;
  long long rest = size - static_cast<long long>(line_length);
  if (rest > 0) {
    text = static_cast<char*>(malloc(static_cast<size_t>(rest) + 1));
    if (!text) {
      fclose(file);
      mark_no_memory(no_memory);
      return nullptr;
    }
    size_t got = fread(text, 1, static_cast<size_t>(rest), file);
    text[got] = '\0';
    if (got == 0) {
      free(text);
      text = nullptr;
    }
  }
  fclose(file);

  CallRequest* request = call_request_new(0, target, text);
  free(text);
  if (!request) mark_no_memory(no_memory);
  return request;
}

namespace {

bool is_switch(const char* p) { return *p == '/' || *p == '-'; }

// A shell user may quote a whole switch ("/tpc7,with text"): it counts as
// the same switch. A call switch's value still runs to the end of the line,
// less the closing quote; any other switch ends at its closing quote, and a
// quoted /i takes all it holds as the name.
// A quoted address file whose path starts with a slash stays an address file.
bool is_quoted_switch(const char* p) {
  if (p[0] != '"' || !is_switch(p + 1)) return false;
  const char* last = strrchr(p + 1, '"');
  std::string quoted(p + 1, last ? static_cast<size_t>(last - (p + 1)) : strlen(p + 1));
  return !has_address_extension(quoted.c_str());
}

// One switch at p. Returns true when it ends the line: `*request` is then
// the call it asks for (or nullptr); else `*next` is where parsing goes on.
bool parse_switch(const char* p, const char** next, CallRequest** request, int* no_memory) {
  char letter = p[1];
  int kind = request_kind(letter);
  if (kind >= 0) {
    *request = switch_request(kind, p + 2, no_memory);
    return true;
  }
  if (letter == 'i') {
    p = parse_ini_switch(p + 2);
  } else if (letter == 'p') {
    p += 2;
    listen_port = net_service_port(p);
  } else if (letter == 'v') {
    p += 2;
    minimize_mode = parse_decimal(p);
  } else {
    ++p;  // any other letter (or none): ignored up to the next blank
  }
  *next = skip_word(p);
  return false;
}

// A quoted switch: its text between the quotes, parsed on its own.
bool parse_quoted_switch(const char* p, const char** next, CallRequest** request, int* no_memory) {
  const char* inner = p + 1;
  const char* close = request_kind(inner[1]) >= 0 ? strrchr(inner, '"') : strchr(inner, '"');
  if (!close) close = inner + strlen(inner);
  char* text = heap_copy_n(inner, static_cast<size_t>(close - inner));
  if (!text) {
    mark_no_memory(no_memory);
    *request = nullptr;
    return true;
  }
  bool ended = false;
  if (inner[1] == 'i') {
    // The quotes hold the whole name, blanks and all ("/i" is there: text + 2 is inside).
    const char* name = skip_blanks(text + 2);
    if (*name) snprintf(ini_path, sizeof ini_path, "%s", name);
  } else {
    const char* rest = nullptr;
    ended = parse_switch(text, &rest, request, no_memory);
  }
  free(text);
  // The quoted word ends at its closing quote (or the line's end).
  *next = *close ? skip_word(close + 1) : close;
  return ended;
}

}  // namespace

CallRequest* parse_command_line(const char* args, int* no_memory) {
  listen_port = VESK_DEFAULT_PORT;
  const char* p = args ? args : "";
  for (;;) {
    p = skip_blanks(p);
    if (!*p) return nullptr;
    CallRequest* request = nullptr;
    if (is_quoted_switch(p)) {
      if (parse_quoted_switch(p, &p, &request, no_memory)) return request;
    } else if (is_switch(p)) {
      if (parse_switch(p, &p, &request, no_memory)) return request;
    } else {
      return address_file_request(p, no_memory);
    }
  }
}
