// The call handshake, from both ends. The first byte picks the side and a
// few settings; the rest is what the other end says before it hangs up.
//
//   even: answering (answer_call). The input is the caller's call line
//         "Veskc 0002 <flags> <name>", as the greeter hands it over, and
//         whatever follows it (a message or popnote body, chat text).
//   odd:  placing a call (place_call with Chat, Message or PopNote). The
//         input is the callee's greeting "Veskd 0002 <flags> <name>" and its
//         later lines (RING!, will chat, send your message now, received OK).
//
// Config bits: 0x02 and 0x04 pick the button; 0x08 the target names a user
// (the personal-call check); 0x10 the services offered are cut down; 0x20
// the incoming-call dialog answers Chat instead of Deny; 0x40 answering:
// the user accepts chats (else the short reply goes out), placing: an
// automatic call with a prepared text.
#include <cstdio>
#include <cstring>
#include <string>

#include "calls/answer.h"
#include "calls/answer_port.h"
#include "calls/greeter.h"
#include "calls/net.h"
#include "calls/place_call.h"
#include "calls/place_port.h"
#include "calls/ringback.h"
#include "core/globals.h"
#include "log/log_view.h"
#include "notes/message_store.h"
#include "tests/fake/place_fake.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void answer_side(uint8_t config, const uint8_t* data, size_t size) {
  if (config & 0x10) {
    ServerChat = 0;
    ServerPutFile = 0;
  }
  accepting_chat = (config & 0x40) != 0;
  if (config & 0x20) ui_fake::answer("incoming_call_dialog", ANSWER_CHAT);
  int32_t ours, peer;
  if (!fuzz::local_pair(&ours, &peer)) return;
  CallAddress from{};
  from.family = 2;
  from.address = htonl(INADDR_LOOPBACK);
  from.port = htons(40000);
  CallRecord* record = answer_record_new(ours, &from);  // answer_call releases it
  if (!record) return;
  // The greeter hands over the call line up to its line end (a line without
  // an end within its room is refused there, fuzz_call_line covers that); an
  // input without one stands for a caller whose wait ran out.
  size_t line_length = 0;
  const void* lf = memchr(data, '\n', size < GREETER_LINE_MAX ? size : GREETER_LINE_MAX);
  if (lf) line_length = static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) + 1;
  char line[GREETER_LINE_MAX + 1];
  memcpy(line, data, line_length);
  line[line_length] = '\0';
  fuzz::say_and_stop(peer, data + line_length, size - line_length);
  active_calls += 1;  // the greeter counts a call when it accepts it
  answer_call(record, line, static_cast<int>(line_length));
  close(peer);
}

void place_side(uint8_t config, const uint8_t* data, size_t size) {
  static const int BUTTONS[4] = {PLACE_CHAT, PLACE_MESSAGE, PLACE_POPNOTE, PLACE_CHAT};
  const int button = BUTTONS[(config >> 1) & 3];
  uint16_t port;
  fuzz::loopback_listener(&port);
  char target[64];
  snprintf(target, sizeof target, "%s127.0.0.1:%u", (config & 0x08) ? "joe@" : "", port);
  place_fake::set_target(target);
  ClientTimeout = 5;
  ringback_rung = false;
  ringback_last_tick = 0;

  static char text[CALL_MESG_SIZE + 1];
  snprintf(text, sizeof text, "hello\r\n");
  CallRecord record;
  call_record_init(&record);
  record.mesg = text;
  record.mlen = CALL_MESG_SIZE;
  if (config & 0x40) record.opts |= CF_AUTOMATIC | CF_PRESET;

  // The callee takes the call while the caller pumps its messages waiting.
  int32_t callee = -1;
  ui_fake::on_pump([&] {
    const int32_t caller = __atomic_load_n(&record.sock, __ATOMIC_ACQUIRE);
    if (callee != -1 || caller == -1) return;
    callee = fuzz::accept_for(caller);
    if (callee != -1) fuzz::say_and_stop(callee, data, size);
  });
  place_call(reinterpret_cast<UiWindow>(0x305), button, &record);
  ui_fake::on_pump(nullptr);
  net_close(&record.sock);  // a chat would have kept it for the chat window
  fuzz::close_hard(callee);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MAX_INPUT) return 0;
  fuzz::quiet_settings();
  login_name[0] = '\0';
  const uint8_t config = data[0];
  if (config & 1)
    place_side(config, data + 1, size - 1);
  else
    answer_side(config, data + 1, size - 1);
  if (active_calls.load() != 0) abort();  // every connection closed once
  // What the Messages and Log windows would have taken: kept over the runs, it
  // grows every input and sets off a leak check of the whole heap each time.
  std::string shown;
  bool reload = false;
  message_store_take_new(&shown, &reload);
  log_view_clear();
  return 0;
}
