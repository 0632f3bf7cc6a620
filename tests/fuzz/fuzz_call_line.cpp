// What the listener reads before a call has a thread: the call line (parsed
// into flags and the caller's name, or kept as a terminal user's first
// words), and the escaping of a message body before it is stored.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "calls/answer.h"
#include "calls/early_text.h"
#include "calls/greeter.h"
#include "notes/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char line[GREETER_LINE_MAX + 1];
  const size_t n = size < GREETER_LINE_MAX ? size : GREETER_LINE_MAX;
  memcpy(line, data, n);
  line[n] = '\0';

  CallRecord record{};
  uint32_t flags = answer_parse_call_line(&record, line);
  if (memchr(record.answ, '\0', sizeof record.answ) == nullptr) __builtin_trap();
  if (flags == CF_CHAT && !record.answ[0]) early_text_keep(&record, line, static_cast<int>(n));
  caller_label(&record);
  char early[EARLY_TEXT_MAX + 1];
  if (early_text_take(&record, early, sizeof early) > static_cast<int>(n)) __builtin_trap();

  std::string body(reinterpret_cast<const char*>(data), size);
  std::string stored = messages_escape_body(body.c_str());
  if (messages_count_headers(stored.c_str()) != 0) __builtin_trap();  // no body poses as an entry
  return 0;
}
