// The Telnet subset a plain Telnet client may send: Are You There, DO and WILL.
#include "chat/chat_wire.h"

namespace {

constexpr uint8_t OPTION_ECHO = 1;           // we let the client echo
constexpr uint8_t OPTION_FLOW_CONTROL = 33;  // remote flow control

// The answer to one command: its length in `answer`, 0 for none.
int answer_of(uint8_t command, uint8_t option, char answer[3]) {
  switch (command) {
    case CHAT_AYT:
      answer[0] = CHAT_BELL;
      return 1;
    case CHAT_DO:
      answer[0] = static_cast<char>(CHAT_IAC);
      answer[1] = static_cast<char>(CHAT_WONT);
      answer[2] = static_cast<char>(option);
      return 3;
    case CHAT_WILL: {
      bool agreed = option == OPTION_ECHO || option == OPTION_FLOW_CONTROL;
      answer[0] = static_cast<char>(CHAT_IAC);
      answer[1] = static_cast<char>(agreed ? CHAT_DO : CHAT_DONT);
      answer[2] = static_cast<char>(option);
      return 3;
    }
    default:
      return 0;
  }
}

}  // namespace

int chat_filter(CallRecord* record, char* buffer, int length) {
  if (!buffer || length <= 0) {
    if (buffer) buffer[0] = '\0';
    return 0;
  }
  const auto* in = reinterpret_cast<const uint8_t*>(buffer);
  int kept = 0;
  int i = 0;
  while (i < length) {
    const uint8_t c = in[i];
    if (c == CHAT_IAC && i + 1 < length) {
      char answer[3];
      // A command takes three bytes, even past the piece's end (the
      // terminating NUL stands in for the missing option byte).
      const uint8_t option = i + 2 < length ? in[i + 2] : 0;
      const int n = answer_of(in[i + 1], option, answer);
      if (n > 0) {
        if (chat_transform_send(record, answer, n) < 0) return -1;
        i += 3;
        continue;
      }
    }
    if (c != 0) buffer[kept++] = static_cast<char>(c);
    ++i;
  }
  buffer[kept] = '\0';
  return kept;
}
