// Chat levels 2 and 3: encoding and decoding throughput in bytes of plain text
// per second, a pasted text through chat_transform_send, and the cost of one
// keystroke (transform and send of one character) over a loopback connection.
// Levels 2 and 3 share the transform; they differ only in how the key is built.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "calls/net.h"
#include "chat/chat_cipher.h"
#include "chat/chat_wire.h"
#include "chat/privacy.h"
#include "platform/sock.h"

namespace {

// Times the chat transform in two ways: main first runs its own fixed-round comparison and prints
// ratios, then hands over to Google Benchmark for the registered cases. The pure coding cases work
// between memory buffers, with CHAT_GROUP wire bytes for each plain character, while the sending
// cases go through a Drained link. Coding calls receive the key and a running count by pointer, so
// each user works on a copy of KEY, and a decoder has to start from the same key and count as the
// encoder did.
const uint8_t KEY[8] = {0x3a, 0x91, 0x04, 0xee, 0x57, 0xc2, 0x68, 0x1d};

// Repeats the 45-byte sentence until it is long enough, then cuts it to the exact size: 1024 bytes
// come from 23 copies (1035 bytes) with the last 11 dropped.
std::string sample_text(size_t size) {
  static const char words[] = "the quick brown fox jumps over the lazy dog\r\n";
  std::string text;
  while (text.size() < size) text += words;
  text.resize(size);
  return text;
}

// Buffers and key are prepared outside the timed loop. Key and count carry on from one iteration
// to the next, as nothing here is decoded again.
void BM_Encode(benchmark::State& state) {
  const std::string text = sample_text(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> wire(text.size() * CHAT_GROUP);
  uint8_t key[8];
  memcpy(key, KEY, 8);
  int32_t count = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < text.size(); ++i)
      chat_encode_char(key, &count, static_cast<uint8_t>(text[i]), &wire[i * CHAT_GROUP]);
    // Makes the result count as used, so that the optimizer cannot discard the work being timed.
    benchmark::DoNotOptimize(wire.data());
  }
  // Throughput counts plain characters, not the wire bytes, which are CHAT_GROUP times as many.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Encode)->Arg(1)->Arg(1024)->Arg(32767);

// Encodes the text once before timing, then decodes that same wire data in each iteration.
void BM_Decode(benchmark::State& state) {
  const std::string text = sample_text(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> wire(text.size() * CHAT_GROUP);
  uint8_t key[8];
  memcpy(key, KEY, 8);
  int32_t count = 0;
  for (size_t i = 0; i < text.size(); ++i)
    chat_encode_char(key, &count, static_cast<uint8_t>(text[i]), &wire[i * CHAT_GROUP]);
  std::string plain(text.size(), '\0');
  for (auto _ : state) {
    // The wire data was encoded from the starting key and a zero count, so each pass must go back
    // to both. This small reset is inside the measured time.
    memcpy(key, KEY, 8);
    count = 0;
    for (size_t i = 0; i < text.size(); ++i)
      plain[i] = static_cast<char>(chat_decode_group(key, &count, &wire[i * CHAT_GROUP]));
    benchmark::DoNotOptimize(plain.data());
  }
  // Checked once after the loop, so the comparison costs no measured time and covers the last
  // pass.
  if (plain != text) state.SkipWithError("decoded text differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Decode)->Arg(1)->Arg(1024)->Arg(32767);

// What the chat wire does with a received or pasted piece: whole texts.
void BM_EncodeText(benchmark::State& state) {
  const std::string text = sample_text(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> wire(text.size() * CHAT_GROUP);
  uint8_t key[8];
  memcpy(key, KEY, 8);
  int32_t count = 0;
  for (auto _ : state) {
    chat_encode_text(key, &count, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                     wire.data());
    benchmark::DoNotOptimize(wire.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_EncodeText)->Arg(32767);

void BM_DecodeText(benchmark::State& state) {
  const std::string text = sample_text(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> wire(text.size() * CHAT_GROUP);
  uint8_t key[8];
  memcpy(key, KEY, 8);
  int32_t count = 0;
  chat_encode_text(key, &count, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                   wire.data());
  // Sized in full beforehand, because the decoder writes straight into the string's storage.
  std::string plain(text.size(), '\0');
  for (auto _ : state) {
    memcpy(key, KEY, 8);
    count = 0;
    chat_decode_text(key, &count, wire.data(), static_cast<int>(text.size()), reinterpret_cast<uint8_t*>(&plain[0]));
    benchmark::DoNotOptimize(plain.data());
  }
  if (plain != text) state.SkipWithError("decoded text differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeText)->Arg(32767);

// A connected loopback pair whose far end is drained by a thread.
struct Drained {
  CallRecord record;
  // -1 means no socket. The destructor and ok() rely on it to tell how far the set-up got.
  int32_t far = -1;
  int32_t listener = -1;
  // Atomic because the destructor sets it while the drain thread is reading it.
  std::atomic<bool> stop{false};
  std::thread drain;

  // A failed step returns early and leaves far at -1, so users must ask ok() before sending. The
  // listener has to be listening before the connect starts, and the accept then picks up that
  // connection. Binding to port 0 lets the system choose a free port, which is read back for the
  // connect.
  Drained() {
    call_record_init(&record);
    listener = sock_stream();
    if (listener == -1 || sock_bind_any(listener, 0) != 0 || sock_listen(listener, 1) != 0) return;
    CallAddress to;
    memset(&to, 0, sizeof to);
    to.family = 2;
    sock_parse_dotted("127.0.0.1", &to.address);
    uint16_t port = sock_local_port(listener);
    unsigned char* p = reinterpret_cast<unsigned char*>(&to.port);
    // The port is stored high byte first, as the network expects: 8000 is 0x1f40 and becomes 0x1f,
    // 0x40.
    p[0] = static_cast<unsigned char>(port >> 8);
    p[1] = static_cast<unsigned char>(port & 0xff);
    record.sock = sock_stream();
    if (record.sock == -1 || sock_connect_start(record.sock, &to) != 0) return;
    far = sock_accept(listener, nullptr);
    // Balances the count that net_close takes off in the destructor.
    active_calls += 1;
    drain = std::thread([this] {
      char sink[65536];
      while (!stop) {
        // The wait is limited to 50 ms so that an idle thread soon looks at stop again. Without
        // the limit the destructor's join could hang.
        if (sock_wait_readable(far, 50) <= 0) continue;
        if (sock_recv(far, sink, sizeof sink) <= 0) break;
      }
    });
  }
  // The thread is stopped and joined before any socket is closed, so it can't be reading from far
  // when far goes away.
  ~Drained() {
    stop = true;
    if (drain.joinable()) drain.join();
    net_close(&record.sock);
    if (far != -1) sock_shutdown_close(far);
    if (listener != -1) sock_shutdown_close(listener);
  }
  // Both ends are tested because a failed connect leaves record.sock open while far is still -1.
  bool ok() const { return record.sock != -1 && far != -1; }
};

void BM_TransformSendPaste(benchmark::State& state) {
  // The link is made once, outside the timing. Its thread keeps emptying the far end, so that full
  // socket buffers do not stall the sends.
  Drained link;
  if (!link.ok()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const int level = static_cast<int>(state.range(0));
  memcpy(link.record.skey, KEY, 8);
  chat_set_level_out(&link.record, level);
  const std::string text = sample_text(4096);
  for (auto _ : state) {
    if (chat_transform_send(&link.record, text.data(), static_cast<int>(text.size())) <= 0) {
      // SkipWithError only marks the run as failed; the break is what leaves the loop.
      state.SkipWithError("send failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TransformSendPaste)->Arg(0)->Arg(1)->Arg(2);

// One typed character: what the window pays per keystroke, send included.
void BM_Keystroke(benchmark::State& state) {
  Drained link;
  if (!link.ok()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  memcpy(link.record.skey, KEY, 8);
  chat_set_level_out(&link.record, static_cast<int>(state.range(0)));
  char c = 'a';
  for (auto _ : state) {
    if (chat_transform_send(&link.record, &c, 1) <= 0) {
      state.SkipWithError("send failed");
      break;
    }
    // Steps through the alphabet and wraps from z to a, so successive keystrokes differ.
    c = c == 'z' ? 'a' : static_cast<char>(c + 1);
  }
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(2);

// Building a key, as each request and acknowledgement does.
void BM_KeyBuild(benchmark::State& state) {
  Drained link;
  if (!link.ok()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  // Drained connects through an address of its own and leaves the record's address unset, so a
  // fixed one is put in before the key is built.
  sock_parse_dotted("127.0.0.1", &link.record.addr.address);
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) {
    key_build(&link.record, KEY_RECEIVE, level, "a password of 31 characters....");
    benchmark::DoNotOptimize(link.record.rkey);
  }
}
BENCHMARK(BM_KeyBuild)->Arg(2)->Arg(3);

}  // namespace

// Decoding against its floor, encoding, measured in this run: plain text per
// second through each, and their ratio.
// how: 0 encode a text at once, 1 decode a text at once, 2 encode one
// character per call (how the chat encoded every character before).
double megabytes_per_second(int how) {
  const std::string text = sample_text(32767);
  std::vector<uint8_t> wire(text.size() * CHAT_GROUP);
  std::string plain(text.size(), '\0');
  uint8_t key[8];
  int32_t count = 0;
  // 400 rounds of 32767 characters make about 13.1 million plain bytes per measurement.
  const int rounds = 400;
  auto begin = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    memcpy(key, KEY, 8);
    count = 0;
    if (how == 1)
      chat_decode_text(key, &count, wire.data(), static_cast<int>(text.size()), reinterpret_cast<uint8_t*>(&plain[0]));
    else if (how == 0)
      chat_encode_text(key, &count, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                       wire.data());
    else
      for (size_t i = 0; i < text.size(); ++i)
        chat_encode_char(key, &count, static_cast<uint8_t>(text[i]), &wire[i * CHAT_GROUP]);
    benchmark::DoNotOptimize(plain.data());
    benchmark::DoNotOptimize(wire.data());
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // Decimal megabytes of plain text: 13,106,800 bytes in 0.1 s give about 131.
  return rounds * static_cast<double>(text.size()) / seconds / 1e6;
}

// The three hand-timed runs come before the library reads its options, so a benchmark filter on
// the command line does not affect them. A printed ratio above 1 means that decoding was the
// faster side.
int main(int argc, char** argv) {
  const double per_char = megabytes_per_second(2);
  const double encode = megabytes_per_second(0);
  const double decode = megabytes_per_second(1);
  printf("chat level 2/3, plain text per second:\n");
  printf("  encoding a character at a time %.0f MB/s (the floor)\n", per_char);
  printf("  encoding a whole text %.0f MB/s, decoding a whole text %.0f MB/s\n", encode, decode);
  printf("  decoding/per-character encoding = %.2fx, decoding/whole-text encoding = %.2fx\n", decode / per_char,
         decode / encode);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
