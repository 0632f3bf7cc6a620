// The chat window's texts.
#include "chat/chat_window_texts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Network order puts the first part of the address at the lowest byte, so printing the bytes in
// memory order is right on any host. The longest result, 15 characters and the terminator, just
// fits chat_caption's buffer.
void dotted(uint32_t network_order, char* out, int capacity) {
  const auto* b = reinterpret_cast<const uint8_t*>(&network_order);
  snprintf(out, static_cast<size_t>(capacity), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

bool reserved_in_file_name(char c) {
  // The cast keeps characters from 0x80 up from counting as control codes where char is signed.
  return static_cast<unsigned char>(c) < 0x20 || strchr("\\/:*?\"<>|", c) != nullptr;
}

}  // namespace

void chat_caption(const CallRecord* record, char* out, int capacity) {
  if (!out || capacity <= 0) return;
  char address[16];
  dotted(record->addr.address, address, sizeof address);
  const char* arrows = (record->opts & CF_INCOMING) ? "<<<" : ">>>";
  // The precision limits how much of the call text is read, even if it has no terminator.
  snprintf(out, static_cast<size_t>(capacity), "%s %.*s (%s)", arrows, CALL_TEXT_SIZE - 1, record->call, address);
}

void chat_disconnected_caption(const char* caption, char* out, int capacity) {
  if (!out || capacity <= 0) return;
  if (!caption) caption = "";
  const size_t prefix = strlen(CHAT_DISCONNECTED);
  // chat_disconnect_show can run more than once for a window, for instance at the disconnect and
  // again on closing, and the prefix must not pile up.
  if (strncmp(caption, CHAT_DISCONNECTED, prefix) == 0) {
    snprintf(out, static_cast<size_t>(capacity), "%s", caption);
    return;
  }
  // 13 characters of prefix and 242 kept make 255, which with the terminator fills the caller's
  // 256-byte buffer.
  snprintf(out, static_cast<size_t>(capacity), "%s%.*s", CHAT_DISCONNECTED, CHAT_CAPTION_KEPT, caption);
}

ChatCallTime chat_call_time(uint32_t opts, bool socket_open, int32_t time_field, int64_t now) {
  const bool stopped = (opts & CF_TIMER_STOPPED) != 0;
  if (!socket_open) {
    // Once the timer is stopped the field holds the duration; while it runs, the field holds the
    // start time, hence the subtraction below.
    if (stopped) return ChatCallTime{static_cast<long>(time_field), "Timer is stopped"};
    return ChatCallTime{0, "Timer is innacurate"};
  }
  if (stopped) return ChatCallTime{0, "Timer is innacurate"};
  return ChatCallTime{static_cast<long>(now - time_field), "Timer is active"};
}

void chat_call_time_text(const ChatCallTime& t, char* out, int capacity) {
  if (!out || capacity <= 0) return;
  long s = t.seconds < 0 ? 0 : t.seconds;
  // 3725 seconds gives 01:02:05. Hours are not wrapped at 24.
  snprintf(out, static_cast<size_t>(capacity), "\nTime for this call\n\n%02ld:%02ld:%02ld\n\n%s", s / 3600,
           (s / 60) % 60, s % 60, t.note);
}

void chat_transcript_name(const char* messages_file, const char* call, bool local, char* out, int capacity) {
  if (!out || capacity <= 0) return;
  char folder[261] = "C:\\TMP\\";
  const char* slash = messages_file ? strrchr(messages_file, '\\') : nullptr;
  if (slash) {
    // The backslash itself is kept, so the name can be appended directly.
    const int keep = static_cast<int>(slash - messages_file) + 1;
    snprintf(folder, sizeof folder, "%.*s", keep, messages_file);
  }
  // The call text of an answered call comes from the caller: it may name
  // nothing but a file in that folder.
  char name[CALL_TEXT_SIZE];
  int n = 0;
  // An empty or null call leaves the name empty, giving "Local__.txt" or "Remote_.txt".
  for (const char* p = call ? call : ""; *p && *p != '+' && *p != ':' && n < CALL_TEXT_SIZE - 1; ++p)
    name[n++] = reserved_in_file_name(*p) ? '_' : *p;
  name[n] = '\0';
  snprintf(out, static_cast<size_t>(capacity), "%s%s%s.txt", folder, local ? "Local__" : "Remote_", name);
}

uint32_t chat_colour_setting(const char* text, uint32_t fallback) {
  if (!text) return fallback;
  while (*text == ' ' || *text == '\t') ++text;
  // strtoul would accept a sign and turn "-1" into a huge value, so the first character must be a
  // digit.
  if (*text < '0' || *text > '9') return fallback;
  errno = 0;
  char* end = nullptr;
  unsigned long v = strtoul(text, &end, 10);
  // Where unsigned long has 32 bits, overflow shows in errno; where it has 64, the comparison
  // catches it. Text after the digits is ignored.
  if (errno != 0 || v > 0xFFFFFFFFul) return fallback;
  return static_cast<uint32_t>(v);
}
