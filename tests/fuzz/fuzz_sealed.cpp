// The readers of levels 4 and 5: what a peer can put into a sealed chat.
// The first byte picks the reader and how the rest is cut into pieces:
//   bits 0-1: 0 the record reader (a fixed key, so that the fuzzer can also
//             reach opened records from the corpus), 1 the four key
//             messages, 2 and 3 the exchange as the receive worker drives it
//             (a request or an answer of level 4 or 5, then the key message
//             and what follows, on a record without a socket)
//   bits 2-7: the piece size (plus one)
#include <cstring>
#include <vector>

#include "calls/net.h"
#include "calls/sealed_record.h"
#include "calls/sealed_wire.h"
#include "chat/chat_wire.h"
#include "chat/privacy.h"
#include "chat/sealed.h"
#include "tests/fake/chat_fake.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr size_t MAX_INPUT = 64 * 1024;

SealedDirection fixed_direction() {
  SealedDirection d = {};
  for (int i = 0; i < AEAD_KEY_BYTES; ++i) d.key[i] = static_cast<uint8_t>(0xa0 + i);
  for (int i = 0; i < AEAD_NONCE_BYTES; ++i) d.iv[i] = static_cast<uint8_t>(i);
  return d;
}

void records(const uint8_t* data, size_t size, size_t piece) {
  SealedStream stream;
  if (!sealed_stream_start(&stream, fixed_direction())) abort();
  static SealedReader reader;
  reader.have = 0;
  static uint8_t text[SEALED_RECORD_MAX];
  for (size_t at = 0; at < size;) {
    const int n = static_cast<int>(size - at < piece ? size - at : piece);
    int used = 0, length = 0;
    SealedReadResult r = sealed_read(&reader, &stream, data + at, n, &used, text, &length);
    if (used < 0 || used > n || length < 0 || length > SEALED_RECORD_MAX) abort();
    if (r == SEALED_BROKEN) break;
    if (used == 0 && r != SEALED_RECORD) abort();  // no progress
    at += static_cast<size_t>(used);
  }
  sealed_stream_end(&stream);
}

void messages(const uint8_t* data, size_t size) {
  SealedOffer offer;
  SealedAnswer answer;
  SealedFinish finish;
  SealedVerdict verdict;
  sealed_offer_read(data, size, &offer);
  sealed_answer_read(data, size, &answer);
  sealed_finish_read(data, size, &finish);
  sealed_verdict_read(data, size, &verdict);
}

void exchange(const uint8_t* data, size_t size, size_t piece, bool answer) {
  if (size < 1) return;
  CallRecord record;
  call_record_init(&record);
  record.sock = -1;
  record.opts = CF_PRIVACY | CF_SEALED;
  chat_fake::Window window(&record);
  const int level = 4 + (data[0] & 1);
  if (level == 5) chat_fake::password("pw");
  // An answer finds no waiting exchange here (making one costs a fresh RSA
  // key per input): it is read only to be turned down.
  sealed_sequence_arrived(&record, answer ? CHAT_DO : CHAT_WILL, level);
  std::vector<char> bytes(data + 1, data + size);
  for (size_t at = 0; at < bytes.size();) {
    const int n = static_cast<int>(bytes.size() - at < piece ? bytes.size() - at : piece);
    const int taken = sealed_collect(&window, &record, bytes.data() + at, n);
    if (taken < 0) break;
    if (taken > n) abort();
    at += static_cast<size_t>(taken == 0 ? n : taken);
  }
  sealed_forget(&record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > MAX_INPUT) return 0;
  static bool once = (fuzz::quiet_settings(), true);
  (void)once;
  ui_fake::reset();
  chat_fake::reset();
  const int mode = data[0] & 3;
  const size_t piece = static_cast<size_t>(data[0] >> 2) * 97 + 1;
  switch (mode) {
    case 0:
      records(data + 1, size - 1, piece);
      break;
    case 1:
      messages(data + 1, size - 1);
      break;
    default:
      exchange(data + 1, size - 1, piece, mode == 3);
      break;
  }
  return 0;
}
