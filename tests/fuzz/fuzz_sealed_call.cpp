// The callee's side of a sealed message call: the caller's call line is
// given, then it sends the input (where the offer and the body's records
// belong) and hangs up. Whatever comes, the exchange refuses or the records
// fail their check: nothing of the input is ever kept as a body.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "calls/answer.h"
#include "calls/net.h"
#include "calls/sealed_call.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MAX_INPUT) return 0;
  static bool once = (fuzz::quiet_settings(), true);
  (void)once;
  ui_fake::reset();
  int32_t ours, peer;
  if (!fuzz::local_pair(&ours, &peer)) return 0;
  CallRecord record;
  memset(&record, 0, sizeof record);
  record.sign = CALL_SIGN;
  record.opts = CF_INCOMING | CF_PRIVACY | CF_SEALED | CF_MESSAGE;
  record.sock = ours;
  active_calls += 1;
  fuzz::say_and_stop(peer, data, size);

  const char line[] = "Veskc 0002 c002 fuzz\r\n";
  if (sealed_call_accept(&record, "Veskd 0002 c5bf me\r\n", line, static_cast<int>(strlen(line)))) {
    char* buffer = static_cast<char*>(malloc(BODY_WIRE_MAX + 1));
    BodyEnd how = BODY_COMPLETE;
    const int length = body_receive(&record, buffer, BODY_WIRE_MAX, &how);
    // Nobody but the callee knows the secret: no record can open.
    if (length != 0 || how == BODY_COMPLETE) abort();
    free(buffer);
  } else if (record.sock != -1 || sealed_call_on(&record.sock)) {
    abort();  // a refused exchange closes and forgets the call
  }
  net_close(&record.sock);
  sealed_call_end(&record.sock);
  close(peer);
  return 0;
}
