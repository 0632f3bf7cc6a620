// The chat stream receiver: the partner's bytes as the chat window's receive
// worker takes them (chat_receive_loop): the incoming level undone, privacy
// requests and acknowledgements, the Telnet subset answered and removed, the
// text applied to the remote pane, echo. The partner sends the input and
// hangs up. The first byte sets the call up: bits 0-1 the outgoing level,
// bits 2-3 the incoming level, 0x10 echo, 0x20 a password is typed when one
// is asked for, 0x40 the window records the chat, 0x80 both copies have
// levels 4 and 5.
#include <cstdio>
#include <cstring>

#include "calls/net.h"
#include "chat/chat_port.h"
#include "chat/chat_wire.h"
#include "chat/privacy.h"
#include "chat/sealed.h"
#include "tests/fake/chat_fake.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
constexpr size_t MAX_CHAT_INPUT = 16 * 1024;  // the answers must fit the partner's buffer
const uint8_t RECEIVE_KEY[8] = {0x3c, 0xa5, 0x19, 0x7e, 0xc2, 0x48, 0x91, 0x06};
const uint8_t SEND_KEY[8] = {0x55, 0x0f, 0xe1, 0x2d, 0x9a, 0x63, 0xb8, 0x74};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > MAX_CHAT_INPUT) return 0;
  static bool once = (fuzz::quiet_settings(), true);
  static FILE* recording = fopen("/dev/null", "ab");
  (void)once;
  ui_fake::reset();
  chat_fake::reset();
  const uint8_t config = data[0];
  ++data;
  --size;

  int32_t ours, peer;
  if (!fuzz::loopback_pair(&ours, &peer)) return 0;
  CallRecord record;
  call_record_init(&record);
  record.sock = ours;
  record.opts = CF_PRIVACY | ((config & 0x10) ? CF_ECHO : 0) | ((config & 0x80) ? CF_SEALED : 0);
  record.addr.family = 2;
  record.addr.address = htonl(INADDR_LOOPBACK);
  snprintf(record.host, sizeof record.host, "localhost");
  snprintf(record.call, sizeof record.call, "pat@localhost");
  memcpy(record.rkey, RECEIVE_KEY, sizeof record.rkey);
  memcpy(record.skey, SEND_KEY, sizeof record.skey);
  chat_set_level_out(&record, config & 3);
  chat_set_level_in(&record, (config >> 2) & 3);
  active_calls += 1;
  if (config & 0x20) {
    chat_fake::password("pw");
    chat_fake::password("pw");
  }
  chat_fake::Window window(&record);
  if (config & 0x40) window.recording = recording;

  fuzz::say_and_stop(peer, data, size);
  chat_receive_loop(&window);
  // The worker's disconnect display only hung up: the window's thread closes.
  if (record.sock == -1 || !net_hung_up(&record.sock)) abort();
  net_close(&record.sock);
  sealed_forget(&record);
  if (chat_level_in(&record) > CHAT_SEALED_MAX || chat_level_out(&record) > CHAT_SEALED_MAX) abort();
  fuzz::close_hard(peer);
  return 0;
}
