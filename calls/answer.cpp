// Answering a call: greeting, call line, granting and serving the services.
#include "calls/answer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "calls/answer_port.h"
#include "calls/early_text.h"
#include "calls/greeter.h"
#include "calls/net.h"
#include "calls/sealed_call.h"
#include "calls/sealed_call_state.h"
#include "calls/sealed_lines.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "platform/sock.h"

// Takes an accepted connection from a fresh call record to its release. answer_call names the
// caller, reads the requested flags from the call line, keeps those the settings offer, and runs
// the matching services one after another. The greeting and the grant use the same function for
// the offered flags, but each computes them afresh. The number of answering threads is limited by
// a separate atomic counter, whose slots are taken and released in pairs.
int answer_line_timeout = 60;

namespace {

std::atomic<int> threads_running{0};

const char* own_name() { return ServerShowUser && login_name[0] ? login_name : "Vesk"; }

// host := the caller's name by reverse look-up, else its dotted address.
void find_caller_host(CallRecord* record) {
  char name[256];
  if (sock_reverse(record->addr.address, name, sizeof name) == 0 && name[0])
    snprintf(record->host, CALL_HOST_SIZE, "%.64s", name);
  else
    sock_dotted(record->addr.address, record->host, CALL_HOST_SIZE);
}

// The socket is tested again before each service, since an earlier one may have closed it.
void serve(CallRecord* record) {
  if (record->sock != -1 && (record->opts & CF_CHAT)) answer_chat(record);
  if (record->sock != -1 && (record->opts & CF_POPNOTE)) take_popnote(record);
  if (record->sock != -1 && (record->opts & CF_MESSAGE)) take_message(record);
  if (record->sock != -1 && (record->opts & CF_FILES)) file_receive_run(record);
}

// A sealed call exchanges keys first, bound to the greeting it was sent (the
// same text again: the call being answered is counted, so it is busy then
// too); one whose exchange fails is closed unserved.
bool accept_sealed(CallRecord* record, const char* line, int length) {
  char greeting[GREETER_LINE_MAX + 1];
  answer_greeting(greeting, sizeof greeting);
  return sealed_call_accept(record, greeting, line, length);
}

// A chat between two capable copies keeps its lines for levels 4 and 5.
void keep_lines(CallRecord* record, const char* line, int length) {
  char greeting[GREETER_LINE_MAX + 1];
  answer_greeting(greeting, sizeof greeting);
  sealed_lines_keep(record, greeting, line, length);
}

}  // namespace

int answer_threads_running() { return threads_running.load(); }

void collected_body_free(CollectedBody* body) {
  if (!body) return;
  sealed_session_free(body->sealed);
  free(body->text);
  free(body);
}

// A failed exchange reloads now, so the limit is checked again before each retry. A plain load and
// add could let two threads both take the last slot.
bool answer_slot_take() {
  int now = threads_running.load();
  do {
    if (now >= ANSWER_THREADS_MAX) return false;
  } while (!threads_running.compare_exchange_weak(now, now + 1));
  return true;
}

void answer_slot_release() { threads_running -= 1; }

// Both the flags and a name are needed: "Veskc 0002 8000 bench" gives 0x8000 and stores "bench".
// Anything else counts as a chat request and leaves answ untouched.
uint32_t answer_parse_call_line(CallRecord* record, const char* line) {
  unsigned flags = 0;
  char name[CALL_TEXT_SIZE] = "";
  if (sscanf(line, "Veskc %*s %x %279[^\r\n]", &flags, name) == 2) {
    snprintf(record->answ, CALL_TEXT_SIZE, "%s", name);
    return flags;
  }
  return CF_CHAT;
}

CallRecord* answer_record_new(int32_t sock, const CallAddress* peer) {
  CallRecord* record = static_cast<CallRecord*>(malloc(sizeof(CallRecord)));
  if (!record) return nullptr;
  call_record_answered(record, sock, peer, static_cast<int32_t>(time(nullptr)));
  return record;
}

uint32_t answer_offered_flags() {
  uint32_t flags = 0x8100 | CF_SEALED;
  if (ServerMessage) flags |= CF_MESSAGE;
  if (ServerChat) flags |= CF_CHAT;
  if (ServerPopnote) flags |= CF_POPNOTE;
  if (ServerPutFile) flags |= CF_PUTFILE;
  if (ServerGetFile) flags |= CF_GETFILE | CF_FILES | CF_RESUME;
  if (active_calls.load() != 0) flags |= CF_BUSY;
  return flags;
}

void answer_greeting(char* line, int size) {
  snprintf(line, static_cast<size_t>(size), "Veskd %s %04x %s\r\n", VESK_PROTOCOL, answer_offered_flags(), own_name());
}

void caller_label(CallRecord* record) {
  char name[CALL_TEXT_SIZE];
  snprintf(name, sizeof name, "%s", record->answ);
  char* plus = strchr(record->answ, '+');
  char* cut = strchr(name, '+');
  if (cut) *cut = '\0';
  if (text_equal_nocase(name, "Vesk") || text_equal_nocase(name, "NoLoginName")) name[0] = '\0';
  snprintf(record->call, CALL_TEXT_SIZE, "%s%s%s%s", name, name[0] ? "@" : "", record->host, plus ? plus : "");
}

uint32_t answer_body_service(const char* line, bool* from_copy, bool* sealed) {
  CallRecord probe;
  memset(&probe, 0, sizeof probe);
  const uint32_t requested = answer_parse_call_line(&probe, line);
  if (!probe.answ[0]) return 0;  // no call line: a terminal user's chat
  const uint32_t granted = requested & answer_offered_flags() & ~static_cast<uint32_t>(CF_GETFILE | CF_PUTFILE);
  if (granted & (CF_CHAT | CF_FILES)) return 0;
  const uint32_t body = granted & (CF_MESSAGE | CF_POPNOTE);
  if (body != CF_MESSAGE && body != CF_POPNOTE) return 0;
  if (from_copy) *from_copy = (requested & CF_PRIVACY) != 0;
  if (sealed) *sealed = sealed_call_wanted(granted);
  return body;
}

namespace {

// A body the greeter collected: logged as its service would be, then kept.
void keep_collected(CallRecord* record, CollectedBody* body) {
  if (body->service == CF_POPNOTE) {
    if (LogLevel & 16) log_call(record, "PopNote");
    keep_popnote(record, body->text, body->length, body->how);
  } else {
    if (LogLevel & 2) log_call(record, "Message");
    keep_message(record, body->text, body->length, body->how);
  }
  collected_body_free(body);
}

// A sealed call: the keys of the exchange the greeter ran, else an exchange
// on this thread (a file call), bounded by the offer's time limit.
bool seal_call(CallRecord* record, const char* line, int length, CollectedBody* body) {
  if (!body || !body->sealed_call) return accept_sealed(record, line, length);
  SealedSession* session = body->sealed;
  body->sealed = nullptr;
  return sealed_call_adopt(record, session);
}

}  // namespace

void answer_call(CallRecord* record, const char* line, int length, CollectedBody* body) {
  find_caller_host(record);
  caller_label(record);
  if (LogLevel & 1) log_call(record, "Incoming_Call");

  uint32_t requested = answer_parse_call_line(record, line);
  // No call line: a person at a plain terminal, whose first words belong in the chat.
  if (requested == CF_CHAT && !record->answ[0] && length > 0) early_text_keep(record, line, length);
  caller_label(record);
  recent_calls_add(record->call);
  uint32_t granted = requested & answer_offered_flags() & ~static_cast<uint32_t>(CF_GETFILE | CF_PUTFILE);
  if ((sealed_call_wanted(granted) || (body && body->sealed_call)) && !seal_call(record, line, length, body))
    granted = 0;
  if ((granted & (CF_CHAT | CF_SEALED)) == (CF_CHAT | CF_SEALED)) keep_lines(record, line, length);
  if (granted) {
    record->opts |= granted;
    if (body) keep_collected(record, body);
    body = nullptr;
    serve(record);
  }
  collected_body_free(body);

  net_close(&record->sock);
  sealed_call_end(&record->sock);
  sealed_lines_forget(record);
  early_text_drop(record);
  if (active_calls.load() == 0) process_trim_memory();
  free(record->mesg);
  free(record);
}
