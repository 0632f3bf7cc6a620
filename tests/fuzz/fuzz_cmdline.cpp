// The command line comes from whoever starts the program, and a second start
// hands its request over as a fixed block; both are outside input. The input
// is read twice:
//   - up to its first NUL, as the argument text: parse_command_line must keep
//     ini_path within its buffer, give a known kind, and take a switch's
//     target and text straight from the end of the line; the request must
//     then cross the forwarded block whole, cut to the block's fields;
//   - as the start of a forwarded block (the rest zero), which must decode
//     into texts no longer than their fields.
// This target makes no address files, so every request here comes from a
// switch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/forward.h"
#include "core/globals.h"
#include "tests/fake/ui_fake.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

std::string or_empty(const char* text) { return text ? text : ""; }

void reset_globals() {
  ui_fake::reset();
  strcpy(ini_path, "Vesk.ini");
  listen_port = 1;  // parsing must set it every time
  minimize_mode = 0;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A switch request is the end of the line, or of a quoted switch (whose
// value runs to the line's last quote): target, then a comma and the text.
void check_request(const std::string& args, const CallRequest* request) {
  check(request->kind >= 0 && request->kind <= 5);
  check(request->target != nullptr);
  const std::string target = request->target;
  check(target.find(',') == std::string::npos);
  const std::string value = request->text ? target + "," + request->text : target;
  const size_t last_quote = args.rfind('"');
  check(ends_with(args, value) || (last_quote != std::string::npos && ends_with(args.substr(0, last_quote), value)));
}

// Through the block: the kind whole, each text cut to its field.
void check_forwarded(const CallRequest* request) {
  std::vector<unsigned char> block(FORWARD_BLOCK_SIZE);
  forward_build(request, block.data());
  CallRequest* back = forward_decode(FORWARD_TAG, block.data(), block.size());
  check(back != nullptr);
  check(back->kind == (request ? request->kind : 0));
  check(or_empty(back->target) == or_empty(request ? request->target : nullptr).substr(0, FORWARD_TARGET_SIZE - 1));
  check(or_empty(back->text) == or_empty(request ? request->text : nullptr).substr(0, FORWARD_TEXT_SIZE - 1));
  call_request_free(back);
}

void check_command_line(const uint8_t* data, size_t size) {
  const std::string args(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  reset_globals();
  int no_memory = 0;
  CallRequest* request = parse_command_line(args.c_str(), &no_memory);
  check(no_memory == 0);
  check(memchr(ini_path, 0, sizeof ini_path) != nullptr);
  if (args.find('p') == std::string::npos) check(listen_port == VESK_DEFAULT_PORT);
  if (args.find('v') == std::string::npos) check(minimize_mode == 0);
  if (request) check_request(args, request);
  check_forwarded(request);
  call_request_free(request);
}

void check_block(const uint8_t* data, size_t size) {
  std::vector<unsigned char> block(FORWARD_BLOCK_SIZE);
  memcpy(block.data(), data, size < block.size() ? size : block.size());
  check(forward_decode(FORWARD_TAG, block.data(), block.size() - 1) == nullptr);
  CallRequest* request = forward_decode(FORWARD_TAG, block.data(), block.size());
  check(request && request->target && request->text);
  check(strlen(request->target) <= FORWARD_TARGET_SIZE && strlen(request->text) <= FORWARD_TEXT_SIZE);
  call_request_free(request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_command_line(data, size);
  check_block(data, size);
  return 0;
}
