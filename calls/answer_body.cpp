// Taking a message or popnote body from a caller.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calls/answer.h"
#include "calls/answer_port.h"
#include "calls/body_tail.h"
#include "calls/call_lines.h"
#include "calls/net.h"
#include "calls/sealed_call.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "notes/messages.h"
#include "platform/sock.h"
#include "platform/sys.h"

int answer_body_timeout_peer = 10;
int answer_body_timeout_person = 120;
int answer_body_total_peer = 120;
int answer_body_total_person = 300;

namespace {

constexpr int DISCARD_PIECE = 4096;  // what is read at a time beyond the capacity

// The time left: the current line must be complete within `line_ms` of its
// start, and the whole body within `total_ms` of the first wait.
long long time_left(long long line_start, long long line_ms, long long body_start, long long total_ms) {
  const long long now = sys_monotonic_ms();
  long long left = line_ms - (now - line_start);
  const long long total = total_ms - (now - body_start);
  return total < left ? total : left;
}

// Takes the next piece of the body, waiting at most `wait_ms`: never more
// than `room` bytes and never beyond the terminator, so that whatever
// follows it stays in the socket. The count (0 when the time ran out), or -1
// when the connection failed or closed (the socket is then closed).
int take_piece(int32_t* sock, char* into, int room, BodyTail* tail, long long wait_ms) {
  if (*sock == -1) return -1;
  int r = sock_wait_readable(*sock, wait_ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(wait_ms));
  if (r == 0) return 0;
  int n = r < 0 ? -1 : sock_peek(*sock, into, room);
  if (n <= 0) {
    if (n == 0) sock_set_last_error(SOCK_ESHUTDOWN);
    net_close(sock);
    return -1;
  }
  const int end = body_terminator_end(*tail, into, n);
  const int take = end > 0 ? end : n;
  int got = sock_recv(*sock, into, take);
  if (got <= 0) {
    net_close(sock);
    return -1;
  }
  tail->add(into, got);
  return got;
}

char* heap_copy(const std::string& text) {
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (copy) memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// A body's text and how it ended, ready to keep: fitted to the capacity and
// marked when cut short.
std::string kept_body(const char* buffer, int* length, BodyEnd* how) {
  body_fit(buffer, length, how);
  return body_stored_text(buffer, *length, *how);
}

// What a caller is told when its body did not fit.
void send_too_long(CallRecord* record, int kept) {
  char line[128];
  snprintf(line, sizeof line, "Veskd: message too long, only the first %d characters were kept.\r\n", kept);
  net_send_text(&record->sock, line);
}

}  // namespace

void body_fit(const char* buffer, int* length, BodyEnd* how) {
  // The terminator's line end before the dot belongs to the text: a whole
  // body of the largest size keeps it.
  const bool line_end = *length >= 2 && buffer[*length - 2] == '\r' && buffer[*length - 1] == '\n';
  if (*how == BODY_COMPLETE && *length > BODY_TEXT_MAX && !(line_end && *length <= BODY_TEXT_MAX + 2)) *how = BODY_CUT;
  if (*how != BODY_COMPLETE && *length > BODY_TEXT_MAX) *length = BODY_TEXT_MAX;
}

std::string body_stored_text(const char* buffer, int length, BodyEnd how) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    if (buffer[i] == '\0')
      text += BODY_NUL_MARK;
    else
      text += buffer[i];
  }
  const char* mark = how == BODY_BROKEN ? BODY_BROKEN_MARK : how == BODY_TIMED_OUT ? BODY_SILENT_MARK : nullptr;
  if (mark) {
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += mark;
    text += "\r\n";
  }
  return text;
}

void answer_body_limits(bool from_copy, long long* line_ms, long long* total_ms) {
  *line_ms = (from_copy ? answer_body_timeout_peer : answer_body_timeout_person) * 1000LL;
  *total_ms = (from_copy ? answer_body_total_peer : answer_body_total_person) * 1000LL;
}

int body_receive(CallRecord* record, char* buffer, int capacity, BodyEnd* how) {
  long long line_ms, total_ms;
  answer_body_limits((record->opts & CF_PRIVACY) != 0, &line_ms, &total_ms);
  int length = 0;
  if (capacity > 0) buffer[0] = '\0';
  BodyTail tail;
  char discard[DISCARD_PIECE];
  const long long start = sys_monotonic_ms();
  long long line_start = start;
  *how = BODY_TIMED_OUT;
  for (;;) {
    const long long left = time_left(line_start, line_ms, start, total_ms);
    if (left <= 0) break;
    const bool room = length < capacity;
    char* into = room ? buffer + length : discard;
    const int space = room ? capacity - length : DISCARD_PIECE;
    int n = sealed_call_on(&record->sock) ? sealed_call_take_piece(&record->sock, into, space, &tail, left)
                                          : take_piece(&record->sock, into, space, &tail, left);
    if (n > 0) {
      if (room) length += n;
      if (memchr(into, '\n', static_cast<size_t>(n))) line_start = sys_monotonic_ms();
      if (tail.ended()) {
        // Complete only when nothing had to be dropped on the way.
        *how = length == tail.seen ? BODY_COMPLETE : BODY_CUT;
        if (*how == BODY_COMPLETE) length -= 3;  // the dot and its line end
        break;
      }
    }
    if (n < 0) {
      *how = BODY_BROKEN;
      break;
    }
  }
  // A record that failed its check: nothing of the body is kept.
  if (sealed_call_broken(&record->sock)) {
    length = 0;
    *how = BODY_BROKEN;
  }
  if (capacity > 0) buffer[length] = '\0';
  return length;
}

void body_acknowledge(CallRecord* record, BodyEnd how, int length) {
  if (how == BODY_COMPLETE) net_send_text(&record->sock, LINE_RECEIVED);
  if (how == BODY_CUT) send_too_long(record, length);
}

int receive_body(CallRecord* record, char* buffer, int capacity) {
  BodyEnd how;
  int length = body_receive(record, buffer, capacity, &how);
  body_acknowledge(record, how, length);
  return length;
}

void take_popnote(CallRecord* record) {
  if (!net_send_text(&record->sock, LINE_SEND_POPNOTE)) return;
  if (LogLevel & 16) log_call(record, "PopNote");
  char* body = static_cast<char*>(malloc(BODY_WIRE_MAX + 1));
  if (!body) return;
  BodyEnd how;
  int length = body_receive(record, body, BODY_WIRE_MAX, &how);
  keep_popnote(record, body, length, how);
  free(body);
}

void keep_popnote(CallRecord* record, const char* body, int length, BodyEnd how) {
  record->opts &= ~static_cast<uint32_t>(CF_POPNOTE | CF_MESSAGE);
  char* note = length > 0 || how == BODY_COMPLETE ? heap_copy(kept_body(body, &length, &how)) : nullptr;
  if (!note) return;
  free(record->mesg);
  __atomic_store_n(&record->mesg, note, __ATOMIC_RELEASE);
  // Acknowledged once the main window has it: a note that could not be shown
  // is never reported as delivered.
  if (popnote_handoff(record)) body_acknowledge(record, how, length);
  if (MesgRing) ui_play_sound("mesgin.wav");
}

void take_message(CallRecord* record) {
  if (!net_send_text(&record->sock, LINE_SEND_MESSAGE)) return;
  if (LogLevel & 2) log_call(record, "Message");
  char* body = static_cast<char*>(malloc(BODY_WIRE_MAX + 1));
  if (!body) return;
  BodyEnd how;
  int length = body_receive(record, body, BODY_WIRE_MAX, &how);
  keep_message(record, body, length, how);
  free(body);
}

void keep_message(CallRecord* record, const char* body, int length, BodyEnd how) {
  record->opts &= ~static_cast<uint32_t>(CF_POPNOTE | CF_MESSAGE);
  // Nothing arrived at all: there is no message to keep.
  bool stored = false;
  if (length > 0 || how == BODY_COMPLETE) {
    // Header and body go in together, after the whole body has arrived, so
    // that two messages at once never interleave. The store counts it.
    stored = messages_append_entry(record, "Message", kept_body(body, &length, &how).c_str());
  }
  if (stored) body_acknowledge(record, how, length);
  if (MesgFlash) answer_show_messages(2);
  if (MesgPopup) answer_show_messages(1);
  if (MesgRing) ui_play_sound("mesgin.wav");
  ui_notify_main();
}
