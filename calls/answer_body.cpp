// Taking a message or popnote body from a caller.
#include <cstdlib>
#include <cstring>

#include "calls/answer.h"
#include "calls/answer_port.h"
#include "calls/call_lines.h"
#include "calls/net.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "notes/messages.h"

int answer_body_timeout_peer = 10;
int answer_body_timeout_person = 120;

namespace {

constexpr int BODY_BUFFER_SIZE = 32768;
constexpr int BODY_RESERVE = 4;


// Length of the body when the text ends with the terminator line (a single
// "." on a line of its own), else -1. A line that merely ends in a dot, or a
// network piece that happens to end after one, is body text.
int body_end(const char* text, int length) {
  if (length == 3 && memcmp(text, ".\r\n", 3) == 0) return 0;
  if (length >= 4 && memcmp(text + length - 4, "\n.\r\n", 4) == 0) return length - 3;
  return -1;
}

char* heap_copy(const char* text) {
  size_t n = strlen(text);
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

int receive_body(CallRecord* record, char* buffer, int capacity) {
  const int timeout = (record->opts & CF_PRIVACY) ? answer_body_timeout_peer : answer_body_timeout_person;
  const int limit = capacity - BODY_RESERVE;
  int length = 0;
  if (capacity > 0) buffer[0] = '\0';
  while (limit > 0 && length < limit) {
    int n = net_recv(&record->sock, buffer + length, limit - length, NET_BULK, 0, timeout);
    if (n <= 0) break;
    length += n;
    buffer[length] = '\0';
    int end = body_end(buffer, length);
    if (end >= 0) {
      length = end;
      buffer[length] = '\0';
      break;
    }
  }
  net_send_text(&record->sock, LINE_RECEIVED);
  return length;
}

void take_popnote(CallRecord* record) {
  if (!net_send_text(&record->sock, LINE_SEND_POPNOTE)) return;
  if (LogLevel & 16) log_call(record, "PopNote");
  char* body = static_cast<char*>(malloc(BODY_BUFFER_SIZE));
  if (!body) return;
  receive_body(record, body, BODY_BUFFER_SIZE - 1);
  record->opts &= ~static_cast<uint32_t>(CF_POPNOTE | CF_MESSAGE);
  char* note = heap_copy(body);
  free(body);
  if (!note) return;
  free(record->mesg);
  __atomic_store_n(&record->mesg, note, __ATOMIC_RELEASE);
  popnote_handoff(record);
  if (MesgRing) ui_play_sound("mesgin.wav");
}

void take_message(CallRecord* record) {
  if (!net_send_text(&record->sock, LINE_SEND_MESSAGE)) return;
  if (LogLevel & 2) {
    log_call(record, "Message");
    messages_header(record, "Message");
  }
  char* body = static_cast<char*>(malloc(BODY_BUFFER_SIZE));
  if (!body) return;
  receive_body(record, body, BODY_BUFFER_SIZE - 1);
  record->opts &= ~static_cast<uint32_t>(CF_POPNOTE | CF_MESSAGE);
  messages_append(1, "%s", body);
  free(body);
  messages_received += 1;
  if (MesgFlash) answer_show_messages(2);
  if (MesgPopup) answer_show_messages(1);
  if (MesgRing) ui_play_sound("mesgin.wav");
  ui_notify_main();
}
