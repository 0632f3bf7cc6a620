// Levels 4 and 5 between two capable copies, through a relay that records
// the wire and can change it: the exchange, the code, the records, the
// password check, tampering, and Resynch back to plain text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calls/sealed_lines.h"
#include "calls/sealed_record.h"
#include "chat/sealed.h"
#include "tests/unit/test_chat_support.h"

using chat_test::Chat;

namespace {

// Forwards both directions between two loopback connections, keeping what
// went by; `change` may alter a piece before it goes on.
struct Relay {
  int32_t a_side = -1;  // faces A
  int32_t b_side = -1;  // faces B
  // Atomic because the destructor sets it while the pump thread is reading it.
  std::atomic<bool> stop{false};
  // Guards both recordings and the change function, which the test thread and the pump thread
  // share.
  std::mutex lock;
  std::string a_to_b;
  std::string b_to_a;
  // The last argument is how many bytes had already passed in the same direction. It runs with the
  // lock held, so it must not call wire(), which takes the same lock.
  std::function<void(bool from_a, std::string* piece, size_t before)> change;
  std::thread pump;

  // The relay accepts A's connection but dials out to B's end. One thread can do both halves,
  // because a connection to a listening socket completes before it is accepted.
  void connect(int32_t* a, int32_t* b) {
    loopback::Listening la;
    *a = loopback::connect_to(la.port);
    a_side = sock_accept(la.sock, nullptr);
    loopback::Listening lb;
    b_side = loopback::connect_to(lb.port);
    *b = sock_accept(lb.sock, nullptr);
    // Started last, since the thread reads both socket numbers without the lock.
    pump = std::thread([this] { run(); });
  }

  bool carry(int32_t from, int32_t to, bool from_a) {
    char piece[65536];
    int n = sock_recv(from, piece, sizeof piece);
    // A closed or failed connection ends the pump, which then closes the other side as well.
    if (n <= 0) return false;
    std::string bytes(piece, static_cast<size_t>(n));
    {
      std::lock_guard<std::mutex> hold(lock);
      std::string& seen = from_a ? a_to_b : b_to_a;
      // Called before the piece is recorded, so the recording holds what was passed on,
      // alterations included, and the size handed over does not yet count this piece.
      if (change) change(from_a, &bytes, seen.size());
      seen += bytes;
    }
    // Sent after the lock is released, so a slow receiver does not hold up a test that wants to
    // read the recording.
    return chat_send_raw(to, bytes.data(), static_cast<int>(bytes.size())) >= 0;
  }

  void run() {
    while (!stop) {
      // The short waits let one thread serve both directions and notice the stop flag soon even
      // when nobody is sending.
      if (sock_wait_readable(a_side, 10) > 0 && !carry(a_side, b_side, true)) break;
      if (sock_wait_readable(b_side, 10) > 0 && !carry(b_side, a_side, false)) break;
    }
    sock_shutdown_close(a_side);
    sock_shutdown_close(b_side);
  }

  std::string wire() {
    std::lock_guard<std::mutex> hold(lock);
    // The directions are joined one after the other, not in the order of time. That is enough for
    // searching, but the length is no position within either direction.
    return a_to_b + b_to_a;
  }

  ~Relay() {
    // The flag must be set before the join or the pump would go on waiting. Tests declare the
    // relay before the chat, so the chat is torn down first, while the relay is still running.
    stop = true;
    if (pump.joinable()) pump.join();
  }
};

struct Sealed : ::testing::Test {
  void SetUp() override {
    // The tests compare absolute event counts, so nothing may be left from an earlier test.
    ui_fake::reset();
    chat_fake::reset();
  }
};

// The value has one hex digit for each direction: 0x44 is level 4 both ways, and a chat sealed in
// only one direction does not pass.
bool levels_become(const CallRecord& r, uint32_t levels) {
  return loopback::wait_until([&] { return chat_levels(&r) == levels; }, 20000);
}

// Gives the nine characters after "code " in the status text, or an empty string while no code is
// shown, which is what callers poll for.
std::string code_of(const chat_fake::Window& w) {
  const std::string s = w.status();
  const size_t at = s.find("code ");
  return at == std::string::npos ? "" : s.substr(at + 5, 9);
}

}  // namespace

TEST_F(Sealed, LevelFourSealsBothDirectionsAndBothSidesShowOneCode) {
  for (bool b_asks : {false, true}) {
    SCOPED_TRACE(b_asks ? "B asks" : "A asks");
    Relay relay;
    Chat chat(CF_SEALED, [&](int32_t* a, int32_t* b) { relay.connect(a, b); });
    ASSERT_TRUE(chat.ok());
    privacy_request(b_asks ? &chat.wb : &chat.wa, 4);
    // Both ends must have arrived before any text is sent; a line that left earlier could cross
    // the relay unsealed and spoil the search of the wire.
    ASSERT_TRUE(levels_become(chat.a, 0x44));
    ASSERT_TRUE(levels_become(chat.b, 0x44));
    // Waited for separately, so the test does not depend on the status text changing at the same
    // moment as the level.
    ASSERT_TRUE(loopback::wait_until([&] { return !code_of(chat.wa).empty() && !code_of(chat.wb).empty(); }));
    EXPECT_EQ(code_of(chat.wa), code_of(chat.wb));
    EXPECT_EQ(chat.wa.status(), "Level 4 \xb7 code " + code_of(chat.wa) + "  ");
    EXPECT_TRUE(chat.a_says("attack at dawn", "attack at dawn"));
    EXPECT_TRUE(chat.b_says("not before tea", "not before tea"));
    EXPECT_EQ(relay.wire().find("attack"), std::string::npos);
    EXPECT_EQ(relay.wire().find("tea"), std::string::npos);
    EXPECT_EQ(ui_fake::count("alert_box"), 0u) << "no fall-back warning between capable copies";
    EXPECT_EQ(ui_fake::count("password_dialog"), 0u) << "level 4 asks for no password";
  }
}

// The exchange is bound to the call's greeting and call line: a line changed
// on the way (the callee offered less than the caller saw) gives other keys,
// and level 4 is not reached.
TEST_F(Sealed, LevelFourNeedsTheSameCallLinesOnBothSides) {
  for (bool same : {true, false}) {
    SCOPED_TRACE(same ? "same lines" : "a changed greeting");
    Relay relay;
    Chat chat(CF_SEALED, [&](int32_t* a, int32_t* b) { relay.connect(a, b); });
    ASSERT_TRUE(chat.ok());
    const char* line = "Veskc 0002 c001 pat\r\n";
    // Puts the call lines in place by hand. In the second pass B's greeting differs from A's in
    // the bit 0x4000 alone, and that has to be enough to make the exchange fail.
    sealed_lines_keep(&chat.a, "Veskd 0002 c5bf bob\r\n", line, static_cast<int>(strlen(line)));
    sealed_lines_keep(&chat.b, same ? "Veskd 0002 c5bf bob\r\n" : "Veskd 0002 85bf bob\r\n", line,
                      static_cast<int>(strlen(line)));
    privacy_request(&chat.wa, 4);
    if (same) {
      ASSERT_TRUE(levels_become(chat.a, 0x44));
      ASSERT_TRUE(levels_become(chat.b, 0x44));
    } else {
      // Waits for the failure message because level 0 proves nothing by itself: the chat starts
      // there.
      ASSERT_TRUE(loopback::wait_until([&] { return chat.wb.status() == SEALED_EXCHANGE_FAILED; }));
      EXPECT_EQ(chat_levels(&chat.a), 0u);
      EXPECT_EQ(chat_levels(&chat.b), 0u);
    }
    // The kept lines belong to records that go out of scope with this pass, so they are dropped
    // first.
    sealed_lines_forget(&chat.a);
    sealed_lines_forget(&chat.b);
  }
}

TEST_F(Sealed, LevelFiveNeedsTheSamePasswordOnBothSides) {
  const struct {
    const char* a;
    const char* b;
    // Zero marks the row that must fail. Its passwords differ only by one letter at the end, so
    // comparing a common start would not do.
    uint32_t levels;
  } cases[] = {{"tulip", "tulip", 0x55}, {"tulip", "tulips", 0x00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.b);
    // Clears what the row before left in the fake, so a password from that row cannot answer a
    // dialog in this one.
    chat_fake::reset();
    Relay relay;
    Chat chat(CF_SEALED, [&](int32_t* a, int32_t* b) { relay.connect(a, b); });
    ASSERT_TRUE(chat.ok());
    chat_fake::password(c.a);
    chat_fake::password(c.b);
    privacy_request(&chat.wa, 5);
    if (c.levels) {
      ASSERT_TRUE(levels_become(chat.a, c.levels));
      ASSERT_TRUE(levels_become(chat.b, c.levels));
      ASSERT_TRUE(loopback::wait_until([&] { return !code_of(chat.wb).empty(); }));
      EXPECT_EQ(code_of(chat.wa), code_of(chat.wb));
    } else {
      // Both sides have to report the mismatch, including the one that did not ask for the level.
      ASSERT_TRUE(loopback::wait_until(
          [&] { return chat.wa.status() == SEALED_PASSWORDS_DIFFER && chat.wb.status() == SEALED_PASSWORDS_DIFFER; }));
      EXPECT_EQ(chat_levels(&chat.a), 0u);
      EXPECT_EQ(chat_levels(&chat.b), 0u);
    }
    // Either way the chat goes on, at the level it has.
    EXPECT_TRUE(chat.a_says("still here", "still here"));
    EXPECT_TRUE(chat.b_says("me too", "me too"));
    // Searching for "tulip" finds "tulips" too. In the failing row the chat lines do travel as
    // plain text, so only the password is looked for.
    EXPECT_EQ(relay.wire().find("tulip"), std::string::npos) << "the password never travels";
  }
}

TEST_F(Sealed, AChangedByteEndsTheChatOnTheReceivingSideWithoutShowingIt) {
  Relay relay;
  Chat chat(CF_SEALED, [&](int32_t* a, int32_t* b) { relay.connect(a, b); });
  ASSERT_TRUE(chat.ok());
  privacy_request(&chat.wa, 4);
  ASSERT_TRUE(levels_become(chat.a, 0x44));
  ASSERT_TRUE(levels_become(chat.b, 0x44));
  // Shows that an untouched record gets through, so the failure below comes from the changed byte.
  EXPECT_TRUE(chat.a_says("one", "one"));
  size_t flip_from = relay.wire().size();
  {
    std::lock_guard<std::mutex> hold(relay.lock);
    // Taken again from A's direction alone, because the count given to the change function covers
    // one direction only. The member is read directly, as wire() would try to take the lock
    // already held here.
    flip_from = relay.a_to_b.size();
    relay.change = [flip_from](bool from_a, std::string* piece, size_t before) {
      // The last byte of the next record from A: inside its tag.
      if (from_a && before >= flip_from && !piece->empty()) piece->back() = static_cast<char>(piece->back() ^ 0x01);
    };
  }
  // With the change in place, this is the first record to be altered; its text must not reach B's
  // pane, not even in part.
  chat_send(&chat.wa, "two", 3, CHAT_SHOW);
  ASSERT_TRUE(loopback::wait_until([&] { return chat.wb.status() == SEALED_TAMPERED; }));
  EXPECT_EQ(chat.wb.remote.text(), "one");
  EXPECT_TRUE(loopback::wait_until([&] { return ui_fake::count("chat_disconnect") >= 1; }));
}

TEST_F(Sealed, ResynchFromALevelFourChatReturnsBothToPlainText) {
  Chat chat(CF_SEALED);
  ASSERT_TRUE(chat.ok());
  privacy_request(&chat.wa, 4);
  ASSERT_TRUE(levels_become(chat.a, 0x44));
  ASSERT_TRUE(levels_become(chat.b, 0x44));
  privacy_request(&chat.wa, CHAT_RESYNCH);
  // B learns of the return to plain text over the wire, so its level is the one to wait for before
  // text is sent.
  ASSERT_TRUE(levels_become(chat.b, 0x00));
  EXPECT_TRUE(chat.a_says("plain", "plain"));
  EXPECT_TRUE(chat.b_says("again", "again"));
}

TEST(SealedRecord, PiecesOfAnyCutOpenOnceAndAlteredOnesNever) {
  SealedDirection d = {};
  // Any fixed key will do, as long as the sealing stream and each reading stream start from the
  // same one.
  for (int i = 0; i < AEAD_KEY_BYTES; ++i) d.key[i] = static_cast<uint8_t>(i * 7);
  SealedStream out, in;
  ASSERT_TRUE(sealed_stream_start(&out, d));
  ASSERT_TRUE(sealed_stream_start(&in, d));
  std::string wire;
  // The sizes run from a single byte to the longest text a record may hold, with a control
  // character among them.
  const std::string texts[] = {"a", "\x08", "hello there", std::string(SEALED_RECORD_MAX, 'x')};
  for (const auto& t : texts) {
    // A sealed record is its text plus a fixed overhead, so the buffer is exactly as long as the
    // returned length must be.
    std::string record(t.size() + SEALED_OVERHEAD, '\0');
    ASSERT_EQ(sealed_seal(&out, reinterpret_cast<const uint8_t*>(t.data()), static_cast<int>(t.size()),
                          reinterpret_cast<uint8_t*>(&record[0])),
              static_cast<int>(record.size()));
    wire += record;
  }
  // Both lengths lie just outside the permitted range. The null buffers mean that the length has
  // to be refused before either is touched.
  EXPECT_EQ(sealed_seal(&out, nullptr, SEALED_RECORD_MAX + 1, nullptr), -1);
  EXPECT_EQ(sealed_seal(&out, nullptr, 0, nullptr), -1);
  // A cut of 1 splits even the length field, while a large one can hold several records in one
  // piece; the result must be the same.
  for (int cut : {1, 2, 3, 7, 1000, 70000}) {
    SCOPED_TRACE(cut);
    // Each cut reads the wire from its first record, so it needs a stream whose count starts
    // afresh.
    SealedStream reader_stream;
    ASSERT_TRUE(sealed_stream_start(&reader_stream, d));
    SealedReader reader;
    std::vector<uint8_t> text(SEALED_RECORD_MAX);
    std::vector<std::string> got;
    for (size_t at = 0; at < wire.size(); at += static_cast<size_t>(cut)) {
      const int piece = static_cast<int>(std::min(wire.size() - at, static_cast<size_t>(cut)));
      // One call gives back at most one record and says how many bytes it used, so the rest of the
      // piece is offered again. The loop relies on each call using at least one byte.
      for (int off = 0; off < piece;) {
        int used = 0, length = 0;
        auto r = sealed_read(&reader, &reader_stream, reinterpret_cast<const uint8_t*>(wire.data() + at + off),
                             piece - off, &used, text.data(), &length);
        ASSERT_NE(r, SEALED_BROKEN);
        off += used;
        if (r == SEALED_RECORD) got.emplace_back(reinterpret_cast<char*>(text.data()), static_cast<size_t>(length));
      }
    }
    // Equal lists mean that each text came out once, whole and in order.
    EXPECT_EQ(got, std::vector<std::string>(std::begin(texts), std::end(texts)));
    sealed_stream_end(&reader_stream);
  }
  // A record played twice (its number is spent), an empty one, one with a length past the
  // limit, and one with a changed length byte are all refused.
  const std::string first = wire.substr(0, 1 + SEALED_OVERHEAD);
  // No body follows these two bytes, so the length alone must be enough for the refusal.
  std::string too_long = "\x40\x01";
  // The size is given because the text consists of NULs, which would otherwise end it at once.
  std::string empty("\x00\x00", 2);
  empty += std::string(AEAD_TAG_BYTES, 'x');
  std::string changed = first;
  changed[2] = static_cast<char>(changed[2] ^ 1);
  for (const std::string* bad : std::vector<const std::string*>{&first, &too_long, &changed, &empty}) {
    SealedReader reader;
    SealedStream s;
    ASSERT_TRUE(sealed_stream_start(&s, d));
    // Says that record 0 has already been read. The first record was sealed under that number, so
    // playing it again must fail.
    s.count = 1;
    uint8_t text[SEALED_RECORD_MAX];
    int used = 0, length = 0;
    EXPECT_EQ(sealed_read(&reader, &s, reinterpret_cast<const uint8_t*>(bad->data()), static_cast<int>(bad->size()),
                          &used, text, &length),
              SEALED_BROKEN);
    sealed_stream_end(&s);
  }
  // After 2^32 records a direction ends rather than reuse a nonce.
  out.count = SEALED_RECORD_LIMIT;
  uint8_t record[1 + SEALED_OVERHEAD];
  // Text, length and buffer are all valid here, so only the spent count can cause the refusal.
  EXPECT_EQ(sealed_seal(&out, reinterpret_cast<const uint8_t*>("z"), 1, record), -1);
  sealed_stream_end(&out);
  sealed_stream_end(&in);
}
