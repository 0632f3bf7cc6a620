// The message and popnote body reader of the answering side (body_receive and
// body_acknowledge):
// the caller sends the input and hangs up. The first byte picks the capacity
// (small ones make the reader fill its buffer piece by piece) and whether the
// caller is a copy of this program (privacy bit).
#include <cstdlib>
#include <cstring>

#include "calls/answer.h"
#include "calls/call_lines.h"
#include "calls/net.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MAX_INPUT) return 0;
  static bool once = (fuzz::quiet_settings(), true);
  (void)once;
  ui_fake::reset();  // the fake keeps every event: forget the last run's
  const uint8_t config = data[0];
  ++data;
  --size;
  // 5 .. 68, or the real 32,767 (in a buffer of exactly capacity + 1 bytes).
  const int capacity = (config & 0x80) ? CALL_MESG_SIZE : 5 + (config & 0x3f);

  int32_t ours, peer;
  if (!fuzz::local_pair(&ours, &peer)) return 0;
  CallRecord record;
  memset(&record, 0, sizeof record);
  record.sign = CALL_SIGN;
  record.opts = CF_INCOMING | ((config & 0x40) ? CF_PRIVACY : 0);
  record.sock = ours;
  active_calls += 1;
  fuzz::say_and_stop(peer, data, size);

  char* buffer = static_cast<char*>(malloc(static_cast<size_t>(capacity) + 1));
  BodyEnd how = BODY_BROKEN;
  const int length = body_receive(&record, buffer, capacity, &how);
  // What the reader promises: a terminated text within the capacity.
  if (length < 0 || length > capacity || buffer[length] != '\0' || strlen(buffer) > static_cast<size_t>(length))
    abort();
  free(buffer);
  body_acknowledge(&record, how, length);

  // "received OK" goes out for a whole body only; a cut one gets a line of its own.
  char ack[256] = "";
  ssize_t got = recv(peer, ack, sizeof ack - 1, MSG_DONTWAIT);
  if (got < 0) got = 0;
  ack[got] = '\0';
  const bool ok_line = strcmp(ack, LINE_RECEIVED) == 0;
  if (record.sock != -1 && (how == BODY_COMPLETE) != ok_line) abort();
  if (how == BODY_CUT && got == 0 && record.sock != -1) abort();
  net_close(&record.sock);
  close(peer);
  return 0;
}
