// An address file (".ves", ".vesk") is whatever a user double-clicked, so
// read_address_file must take any bytes. The first byte of the input picks
// the file's name and whether it is read directly or named on the command
// line; the rest is written to that file, in a folder of this process made
// once. The request must be what the file says: the first line (at most
// ADDRESS_LINE_MAX characters, up to CR, LF or NUL) as the target, the rest
// of the file up to its first NUL as the text, and no text when nothing is
// left; and nothing at all for a name without the extension.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "core/globals.h"
#include "tests/fake/ui_fake.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

struct Name {
  const char* file;
  bool read;  // the extension asks for a reading
};

const Name kNames[] = {
    {"pat.ves", true},  {"PAT.VESK", true},     {"pat.Ves", true},
    {"pat.txt", false}, {"pat.ves.old", false}, {"pat", false},
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

std::string folder;

void remove_folder() {
  for (const Name& name : kNames) unlink((folder + "/" + name.file).c_str());
  rmdir(folder.c_str());
}

const std::string& our_folder() {
  if (folder.empty()) {
    char pattern[] = "/tmp/vesk-fuzz-address-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    folder = pattern;
    atexit(remove_folder);
  }
  return folder;
}

void write_file(const std::string& path, const std::string& contents) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) abort();
  check(fwrite(contents.data(), 1, contents.size(), file) == contents.size());
  check(fclose(file) == 0);
}

// What the file says, by the rules in the comment at the top.
void expected(const std::string& contents, std::string* target, bool* has_text, std::string* text) {
  size_t line = contents.find('\n');
  line = line == std::string::npos ? contents.size() : line + 1;
  if (line > static_cast<size_t>(ADDRESS_LINE_MAX)) line = ADDRESS_LINE_MAX;
  const std::string first = contents.substr(0, line);
  *target = first.substr(0, first.find_first_of(std::string("\r\n\0", 3)));
  *has_text = line < contents.size();
  const std::string rest = contents.substr(line);
  *text = rest.substr(0, rest.find('\0'));
}

// On the command line the file is named relative to our folder: a quoted
// POSIX path starts with "/, which the command line rightly takes for a
// quoted switch.
CallRequest* read_it(const std::string& path, const char* file, bool through_command_line) {
  if (!through_command_line) return read_address_file(path.c_str());
  if (chdir(our_folder().c_str()) != 0) abort();
  return parse_command_line(("\"" + std::string(file) + "\"").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ui_fake::reset();
  const Name& name = kNames[(data[0] & 0x7f) % kNameCount];
  const bool through_command_line = (data[0] & 0x80) != 0;
  const std::string contents(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = our_folder() + "/" + name.file;
  write_file(path, contents);

  CallRequest* request = read_it(path, name.file, through_command_line);
  unlink(path.c_str());
  if (!name.read || contents.size() + 2 >= static_cast<size_t>(ADDRESS_FILE_LIMIT)) {
    check(request == nullptr);
    return 0;
  }
  check(request != nullptr && request->kind == 0 && request->target != nullptr);
  std::string target, text;
  bool has_text = false;
  expected(contents, &target, &has_text, &text);
  check(request->target == target);
  check((request->text != nullptr) == has_text);
  if (has_text) check(request->text == text);
  call_request_free(request);
  return 0;
}
