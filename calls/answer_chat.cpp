// Serving a chat request: ring the user, then chat, deny or reply briefly.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "calls/answer.h"
#include "calls/answer_port.h"
#include "calls/call_lines.h"
#include "calls/net.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "core/ui_port.h"
#include "log/log.h"

namespace {

const char* const CHAT_PROBLEM = "Sorry, Vesk had a problem accepting your chat request";
const char* const SEND_FILE = "send file:\r\n";
constexpr int FILE_PIECE = 4096;

std::atomic<int> ringing{0};

// Rings the user unless enough dialogs ring already: a crowd of chat requests
// gets the no-answer outcome at once instead of a screen full of dialogs.
int ring_user(CallRecord* record) {
  int now = ringing.load();
  do {
    if (now >= RINGING_MAX) return ANSWER_TIMEOUT;
  } while (!ringing.compare_exchange_weak(now, now + 1));
  int outcome = incoming_call_dialog(record);
  ringing -= 1;
  return outcome;
}

const char* reply_text(int which) {
  switch (which) {
    case 1:
      return Reply1;
    case 2:
      return Reply2;
    case 3:
      return Reply3;
    default:
      return nullptr;
  }
}

// Sends a file named by the reply, its bytes exactly as stored (line ends and
// NULs too), or "not available".
void send_file_reply(CallRecord* record, const char* path_text) {
  char path[1025];
  snprintf(path, sizeof path, "%s", path_text);
  // The path is the rest of the reply; a line end after it is no part of it.
  size_t n = strlen(path);
  while (n > 0 && (path[n - 1] == '\r' || path[n - 1] == '\n')) path[--n] = '\0';
  FILE* f = fopen(path, "rb");
  if (!f) {
    net_send_text(&record->sock, "not available\r\n");
    return;
  }
  char piece[FILE_PIECE];
  size_t got;
  while ((got = fread(piece, 1, sizeof piece, f)) > 0)
    if (!net_send_bytes(&record->sock, piece, static_cast<int>(got))) break;
  fclose(f);
}

// Runs the chat that the user accepted; returns the reply text when the chat
// window could not be made, else nullptr.
const char* run_chat(CallRecord* record, bool* stop) {
  if (!net_send_text(&record->sock, LINE_READY)) {
    *stop = true;
    return nullptr;
  }
  if (LogLevel & 4) log_call(record, "Chat");
  if (chat_window_run(record) == 0) return nullptr;
  alert_box(TEMPLATE_REPORT, nullptr, 0, "Vesk Error", "Can not create chat dialog");
  // The caller is in its chat already ("Ready to chat now" went out): it
  // hears the problem there, and nothing else is asked of it.
  net_send_text(&record->sock, CHAT_PROBLEM);
  record->opts &= ~static_cast<uint32_t>(CF_POPNOTE | CF_MESSAGE);
  *stop = true;
  return nullptr;
}

}  // namespace

int answer_ringing_now() { return ringing.load(); }

void answer_chat(CallRecord* record) {
  if (!net_send_text(&record->sock, LINE_WILL_CHAT)) return;
  int outcome = accepting_chat.load() ? ring_user(record) : ANSWER_TIMEOUT;

  const char* reply = nullptr;
  bool stop = false;
  switch (outcome) {
    case ANSWER_CHAT:
      reply = run_chat(record, &stop);
      break;
    case ANSWER_DENY:
      record->opts &= ~static_cast<uint32_t>(CF_POPNOTE | CF_MESSAGE);
      break;
    case ANSWER_REPLY1:
      reply = Reply1;
      break;
    case ANSWER_REPLY2:
      reply = Reply2;
      break;
    case ANSWER_REPLY3:
      reply = Reply3;
      break;
    case ANSWER_TIMEOUT:
      reply = reply_text(Reply);
      break;
    case ANSWER_TAKE_MESSAGE:
      take_message(record);
      break;
    case ANSWER_TAKE_NOTE:
      take_popnote(record);
      break;
    default:
      alert_box(TEMPLATE_REPORT, nullptr, 0, nullptr, "???");
      break;
  }
  if (stop || !reply) return;
  // Another call's dialog may be changing the short replies meanwhile.
  const std::string text = settings_text(reply);
  if (text.empty()) return;

  // A text the caller prepared is still delivered before the short reply.
  if (record->opts & CF_POPNOTE) take_popnote(record);
  if (record->opts & CF_MESSAGE) take_message(record);

  if (record->sock == -1 || !(record->opts & CF_CHAT)) return;
  if (!net_send_text(&record->sock, LINE_READY)) return;
  if (text_starts_nocase(text.c_str(), SEND_FILE))
    send_file_reply(record, text.c_str() + strlen(SEND_FILE));
  else
    net_send_text(&record->sock, text.c_str());
}
