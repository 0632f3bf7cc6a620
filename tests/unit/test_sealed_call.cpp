// Sealed messages and popnotes: a real caller (place_call) and a real callee
// (answer_call) over loopback through a relay of the test that records the
// wire, may flip one byte, or plays an older copy on either end.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "calls/answer.h"
#include "calls/greeter.h"
#include "calls/net.h"
#include "calls/net_reader.h"
#include "calls/place_call.h"
#include "calls/place_port.h"
#include "calls/ringback.h"
#include "calls/sealed_call.h"
#include "calls/sealed_call_state.h"
#include "calls/sealed_wire.h"
#include "core/settings.h"
#include "filexfer/xfer_io.h"
#include "notes/messages.h"
#include "notes/popnote_received.h"
#include "notes/popnote_reply.h"
#include "platform/sock.h"
#include "tests/fake/place_fake.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/core_temp_folder.h"
#include "tests/unit/test_listener_support.h"
#include "tests/unit/test_net_loopback.h"

namespace {

// Answers one call on its own thread the way the greeter and an answering
// thread do: the greeting, the call line, then answer_call.
struct Callee {
  loopback::Listening listening;
  std::thread thread;
  std::string greeting_sent;

  explicit Callee(const char* greeting = nullptr) {
    if (greeting) greeting_sent = greeting;
    thread = std::thread([this] {
      if (sock_wait_readable(listening.sock, 10000) <= 0) return;
      CallAddress peer{};
      int32_t s = sock_accept(listening.sock, &peer);
      if (s == -1) return;
      active_calls += 1;
      char greeting_line[GREETER_LINE_MAX + 1];
      answer_greeting(greeting_line, sizeof greeting_line);
      if (greeting_sent.empty()) greeting_sent = greeting_line;
      loopback::send_text(s, greeting_sent.c_str());
      const std::string line = loopback::read_line(s, 10);
      answer_call(answer_record_new(s, &peer), line.c_str(), static_cast<int>(line.size()));
    });
  }
  ~Callee() { join(); }
  void join() {
    if (thread.joinable()) thread.join();
  }
};

// Passes bytes between a caller and the callee, recording both directions;
// can flip one byte that goes to the callee at a given offset.
struct Relay {
  loopback::Listening listening;
  std::thread thread;
  std::mutex lock;
  std::string to_callee, to_caller;
  long flip_at = -1;

  explicit Relay(uint16_t callee_port) {
    thread = std::thread([this, callee_port] {
      if (sock_wait_readable(listening.sock, 10000) <= 0) return;
      int32_t a = sock_accept(listening.sock, nullptr);
      int32_t b = loopback::connect_to(callee_port);
      sock_set_nonblocking(b, false);
      pump(a, b);
      sock_shutdown_close(a);
      sock_shutdown_close(b);
    });
  }
  ~Relay() {
    if (thread.joinable()) thread.join();
  }
  void pump(int32_t a, int32_t b) {
    char buffer[65536];
    for (;;) {
      struct pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (poll(fds, 2, 15000) <= 0) return;
      for (int k = 0; k < 2; ++k) {
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const int n = sock_recv(k == 0 ? a : b, buffer, sizeof buffer);
        if (n <= 0) return;
        std::lock_guard<std::mutex> hold(lock);
        std::string& seen = k == 0 ? to_callee : to_caller;
        if (k == 0 && flip_at >= static_cast<long>(seen.size()) && flip_at < static_cast<long>(seen.size()) + n)
          buffer[flip_at - static_cast<long>(seen.size())] ^= 0x20;
        seen.append(buffer, static_cast<size_t>(n));
        if (sock_send(k == 0 ? b : a, buffer, n) != n) return;
      }
    }
  }
  std::string wire() {
    std::lock_guard<std::mutex> hold(lock);
    return to_callee + to_caller;
  }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The calling side: place_call from an open-connection dialog.
struct Placer {
  CallRecord record;
  char text[CALL_MESG_SIZE + 1];
  UiWindow dialog = reinterpret_cast<UiWindow>(0x305);

  Placer() {
    ClientTimeout = 10;
    ClientShowOK = 1;
    ClientShowUser = 0;  // the call line names the program: "Veskc 0002 c002 Vesk"
    ringback_rung = false;
    ringback_last_tick = 0;
    call_record_init(&record);
    record.mesg = text;
    record.mlen = CALL_MESG_SIZE;
  }
  ~Placer() { net_close(&record.sock); }
  int send(int button, const char* body, uint16_t port) {
    snprintf(text, sizeof text, "%s", body);
    place_fake::set_target("127.0.0.1:" + std::to_string(port));
    return place_call(dialog, button, &record);
  }
  static std::string delivery_report() {
    auto alerts = ui_fake::events_of("alert_box");
    return alerts.empty() ? "" : alerts.back().text;
  }
};

class SealedCall : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_defaults();
    login_name[0] = '\0';
    ui_fake::reset();
    store = folder.path() + "/Vesk.vem";
    snprintf(MesgFil, sizeof MesgFil, "%s", store.c_str());
    placer.reset(new Placer);
  }
  void TearDown() override { placer.reset(); }

  int send(int button, const char* body, uint16_t port) { return placer->send(button, body, port); }
  std::string delivery_report() { return Placer::delivery_report(); }

  TempFolder folder;
  std::string store;
  std::unique_ptr<Placer> placer;
};

constexpr const char* SECRET = "the secret text of a message\r\nits second line";

}  // namespace

TEST_F(SealedCall, MessageArrivesWholeMarkedAndTheWireShowsNoneOfIt) {
  Callee callee;
  Relay relay(callee.listening.port);
  send(PLACE_MESSAGE, SECRET, relay.listening.port);
  callee.join();
  const std::string stored = read_file(store);
  EXPECT_NE(stored.find(std::string("\r\n") + MESSAGES_SEALED_MARK + "\r\n" + SECRET), std::string::npos) << stored;
  EXPECT_NE(delivery_report().find(SEALED_CALL_SENT_NOTE), std::string::npos) << delivery_report();
  const std::string wire = relay.wire();
  EXPECT_NE(wire.find("Veskc 0002 c002 Vesk\r\n"), std::string::npos);  // the call line stays as it was
  for (const char* plain : {"secret", "second line", "send your message", "received OK"})
    EXPECT_EQ(wire.find(plain), std::string::npos) << plain;
}

TEST_F(SealedCall, PopnoteArrivesWholeWithItsCaption) {
  Callee callee;
  Relay relay(callee.listening.port);
  send(PLACE_POPNOTE, SECRET, relay.listening.port);
  callee.join();
  auto notes = ui_fake::events_of("popnote");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, std::string(SECRET) + "\r\n");
  EXPECT_EQ(relay.wire().find("secret"), std::string::npos);
  EXPECT_NE(delivery_report().find(SEALED_CALL_SENT_NOTE), std::string::npos);
}

TEST_F(SealedCall, AFlippedByteKeepsNothingAndIsNotReportedAsDelivered) {
  Callee callee;
  Relay relay(callee.listening.port);
  // Past the call line and the offer: inside the body's first record.
  relay.flip_at = static_cast<long>(strlen("Veskc 0002 c002 Vesk\r\n")) + SEALED_OFFER_BYTES + 10;
  send(PLACE_MESSAGE, SECRET, relay.listening.port);
  callee.join();
  EXPECT_EQ(read_file(store).find("secret"), std::string::npos);
  EXPECT_EQ(delivery_report().find("Message delivered OK."), std::string::npos) << delivery_report();
}

TEST_F(SealedCall, OlderCopiesOnEitherEndGetTodaysWire) {
  {
    // A callee that does not name the bit: the call line does not either.
    Callee callee("Veskd 0002 81bf bob\r\n");
    Relay relay(callee.listening.port);
    send(PLACE_MESSAGE, SECRET, relay.listening.port);
    callee.join();
    EXPECT_NE(relay.wire().find("Veskc 0002 8002 Vesk\r\n"), std::string::npos);
    EXPECT_NE(relay.wire().find("second line"), std::string::npos);
    EXPECT_EQ(delivery_report().find(SEALED_CALL_SENT_NOTE), std::string::npos);
  }
  {
    // A caller of today's lines to this callee: body in the clear, no mark.
    Callee callee;
    int32_t s = loopback::connect_to(callee.listening.port);
    loopback::read_line(s, 10);
    loopback::send_text(s, "Veskc 0002 8002 pat\r\n");
    EXPECT_EQ(loopback::read_line(s, 10), "Veskd: send your message now, use '.' alone on a line to end.\r\n");
    loopback::send_text(s, "hello in the clear\r\n.\r\n");
    EXPECT_EQ(loopback::read_line(s, 10), "Veskd: message received OK.\r\n");
    sock_shutdown_close(s);
    callee.join();
    const std::string stored = read_file(store);
    EXPECT_NE(stored.find("hello in the clear"), std::string::npos);
    EXPECT_EQ(stored.find(MESSAGES_SEALED_MARK), std::string::npos);
  }
}

TEST_F(SealedCall, ACallerThatNamesTheBitButSendsNoOfferIsClosedUnserved) {
  Callee callee;
  int32_t s = loopback::connect_to(callee.listening.port);
  loopback::read_line(s, 10);
  // Text where the offer belongs: refused at once, without a prompt.
  loopback::send_text(s, ("Veskc 0002 c002 pat\r\n" + std::string(SEALED_OFFER_BYTES, 'x') + "\r\n.\r\n").c_str());
  EXPECT_EQ(loopback::read_all(s, 10), "");
  sock_shutdown_close(s);
  callee.join();
  EXPECT_EQ(read_file(store).find("xxxx"), std::string::npos);
}

TEST(SealedCallMarks, OnlyAnEncryptedNoteCarriesTheCaptionAndRepliesLeaveItOut) {
  struct Case {
    uint32_t opts;
    const char* call;
    const char* title;
  } cases[] = {
      {CF_SEALED_CALL, "pat@pc7", "pat@pc7 (received encrypted)"},
      {0, "pat@pc7", "pat@pc7"},
      // A plain caller whose label ends like the caption does not get it.
      {0, "pc7+ (received encrypted)", "pc7+"},
  };
  for (const Case& c : cases) {
    CallRecord record{};
    record.opts = c.opts;
    snprintf(record.call, sizeof record.call, "%s", c.call);
    record.mesg = strdup("hi");
    ReceivedNote note;
    ASSERT_TRUE(popnote_take(&record, &note));
    EXPECT_EQ(note.title, c.title);
    char target[CALL_TEXT_SIZE];
    note_reply_target("", note.title.c_str(), target, sizeof target);
    EXPECT_EQ(std::string(target), note_title_caller(c.title)) << c.call;
  }
  char path[300];
  ASSERT_TRUE(note_save_path("C:\\m\\Vesk.vem", "pat@pc7 (received encrypted)", path, sizeof path));
  EXPECT_STREQ(path, "C:\\m\\note_pat@pc7.txt");
}

TEST(SealedCallMarks, TheStoreMarkCannotComeFromABodyAndIsNoPartOfAReply) {
  // A body line that reads like the mark is stored with a blank before it.
  EXPECT_EQ(messages_escape_body(MESSAGES_SEALED_MARK), std::string(" ") + MESSAGES_SEALED_MARK);
  std::string target, body;
  ASSERT_TRUE(messages_callback(
      {"|- Message        ---------------| 98/03/05 14:07:09 10.1.2.3        pat@pc7", MESSAGES_SEALED_MARK, "hello"},
      &target, &body));
  EXPECT_EQ(target, "pat@pc7");
  EXPECT_EQ(body, "hello");
}

// The helpers every protocol reads and writes through carry a sealed call as
// records: lines, bulk data both ways, whatever the pieces' sizes.
TEST(SealedCallHelpers, LinesAndBulkDataGoThroughRecordsBothWays) {
  loopback::Listening callee;
  std::string data(300000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + (i * 7) % 26);
  const char* greeting = "Veskd 0002 c5bf bob\r\n";
  const char* line = "Veskc 0002 c020 pat\r\n";
  std::string got_line, got_back;
  std::thread answering([&] {
    ASSERT_GT(sock_wait_readable(callee.sock, 10000), 0);
    CallRecord record;
    call_record_answered(&record, sock_accept(callee.sock, nullptr), nullptr, 0);
    active_calls += 1;
    loopback::send_text(record.sock, greeting);
    const std::string call_line = loopback::read_line(record.sock, 10);
    ASSERT_TRUE(sealed_call_accept(&record, greeting, call_line.c_str(), static_cast<int>(call_line.size())));
    NetReader reader;
    net_reader_init(&reader, &record.sock, true);
    char text[64];
    int length = 0;
    const NetLineRule rule = {NET_END_LF, NET_LONG_DROP, false};
    EXPECT_EQ(net_reader_line(&reader, rule, text, sizeof text, &length, net_deadline(10), false), NET_LINE_OK);
    got_line.assign(text, static_cast<size_t>(length));
    EXPECT_TRUE(xfer_nonblocking(record.sock));
    EXPECT_TRUE(xfer_send_all(&record.sock, data.data(), static_cast<int>(data.size()), 10));
    char ack[8];
    const int n = net_recv(&record.sock, ack, sizeof ack, NET_BULK, 0, 10);
    got_back.assign(ack, static_cast<size_t>(n > 0 ? n : 0));
    net_close(&record.sock);
    sealed_call_end(&record.sock);
  });
  Relay relay(callee.port);
  CallRecord record;
  call_record_init(&record);
  record.sock = loopback::connect_to(relay.listening.port);
  sock_set_nonblocking(record.sock, false);
  active_calls += 1;
  const std::string greeted = loopback::read_line(record.sock, 10);
  ASSERT_EQ(greeted, greeting);
  ASSERT_TRUE(net_send_text(&record.sock, line));
  ASSERT_TRUE(sealed_call_start(&record, greeted.c_str(), line));
  EXPECT_TRUE(record.opts & CF_SEALED_CALL);
  EXPECT_TRUE(net_send_text(&record.sock, "a line of the call\r\n"));
  std::string received;
  char piece[32767];
  while (received.size() < data.size()) {
    const int n = xfer_recv_data(&record.sock, piece, sizeof piece, 10);
    if (n <= 0) break;
    received.append(piece, static_cast<size_t>(n));
  }
  EXPECT_TRUE(received == data);
  EXPECT_TRUE(net_send_bytes(&record.sock, "OK", 2));
  answering.join();
  EXPECT_EQ(got_line, "a line of the call\r\n");
  EXPECT_EQ(got_back, "OK");
  net_close(&record.sock);
  sealed_call_end(&record.sock);
  const std::string wire = relay.wire();
  EXPECT_NE(wire.find(line), std::string::npos);
  EXPECT_EQ(wire.find("a line of the call"), std::string::npos);
  EXPECT_EQ(wire.find(data.substr(1000, 64)), std::string::npos);
}

// The same calls answered by the listener: the greeter takes the offer,
// answers, and collects the body's records without a thread.
class SealedGreeter : public ListenerTest {
 protected:
  void SetUp() override {
    ListenerTest::SetUp();
    placer.reset(new Placer);
  }
  void TearDown() override {
    placer.reset();
    sealed_call_offer_seconds = SEALED_CALL_EXCHANGE_SECONDS;
    answer_body_total_peer = 120;
    ListenerTest::TearDown();
  }
  std::string stored() const { return loopback::Scratch::contents(MesgFil); }

  std::unique_ptr<Placer> placer;
};

TEST_F(SealedGreeter, AMessageAndAPopnoteAreStoredOnceAcknowledgedThroughRecordsAndMarked) {
  struct Case {
    int button;
    const char* body;
  } cases[] = {{PLACE_MESSAGE, SECRET}, {PLACE_POPNOTE, "the secret of a popnote"}};
  for (const Case& c : cases) {
    Relay relay(port);
    placer->send(c.button, c.body, relay.listening.port);
    ASSERT_TRUE(all_answered());
    EXPECT_NE(Placer::delivery_report().find(SEALED_CALL_SENT_NOTE), std::string::npos) << Placer::delivery_report();
    EXPECT_NE(Placer::delivery_report().find("delivered OK"), std::string::npos) << Placer::delivery_report();
    const std::string wire = relay.wire();
    EXPECT_NE(wire.find("Veskc 0002 c"), std::string::npos) << "the call line stays as it was";
    for (const char* plain : {"secret", "send your", "received OK"}) EXPECT_EQ(wire.find(plain), std::string::npos);
  }
  const std::string store = stored();
  EXPECT_EQ(messages_count_headers(store.c_str()), 1);
  EXPECT_NE(store.find(std::string("\r\n") + MESSAGES_SEALED_MARK + "\r\n" + SECRET + "\r\n"), std::string::npos)
      << store;
  auto notes = ui_fake::events_of("popnote");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, "the secret of a popnote\r\n");
  EXPECT_TRUE(notes[0].value & CF_SEALED_CALL) << "the note's record says it travelled encrypted";
}

TEST_F(SealedGreeter, ATamperedRecordKeepsNothingAndIsNotAcknowledged) {
  Relay relay(port);
  relay.flip_at = static_cast<long>(strlen("Veskc 0002 c002 Vesk\r\n")) + SEALED_OFFER_BYTES + 10;
  placer->send(PLACE_MESSAGE, SECRET, relay.listening.port);
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(Placer::delivery_report().find("delivered OK"), std::string::npos) << Placer::delivery_report();
  EXPECT_EQ(stored().find("secret"), std::string::npos);
  EXPECT_EQ(messages_count_headers(stored().c_str()), 0);
}

namespace {

// A caller that names the sealed bit and then goes slow in one of the ways
// a hostile one might.
enum Slowness { LINE_ONLY, HALF_OFFER, OFFER_THEN_TRICKLE };

struct SlowSealedCaller {
  CallRecord record;
  std::string greeting;
  static constexpr const char* LINE = "Veskc 0002 c002 slow\r\n";

  SlowSealedCaller(uint16_t port, Slowness how) {
    call_record_init(&record);
    record.sock = loopback::connect_to(port);
    sock_set_nonblocking(record.sock, false);
    greeting = loopback::read_line(record.sock, 10);
    loopback::send_text(record.sock, LINE);
    if (how == HALF_OFFER) {
      std::string offer(SEALED_OFFER_BYTES / 2, '\x5a');
      offer[0] = SEALED_VERSION;
      offer[1] = '\x80';
      loopback::send_text(record.sock, offer);
    }
    if (how == OFFER_THEN_TRICKLE) {
      EXPECT_TRUE(sealed_call_start(&record, greeting.c_str(), LINE));
      char prompt[128];
      EXPECT_GT(net_recv(&record.sock, prompt, sizeof prompt, NET_BULK, 0, 10), 0);
      EXPECT_TRUE(trickle());
    }
  }
  ~SlowSealedCaller() {
    net_close(&record.sock);
    sealed_call_end(&record.sock);
  }
  bool trickle() { return net_send_text(&record.sock, "s\r\n"); }
  // True once the callee has closed the call (all it sends is read and dropped).
  bool closed() {
    char piece[4096];
    for (;;) {
      if (sock_wait_readable(record.sock, 0) <= 0) return false;
      if (sock_recv(record.sock, piece, sizeof piece) <= 0) return true;
    }
  }
};

}  // namespace

// A caller that names the bit and then sends nothing, half an offer, or a
// valid offer and then a line now and then, holds no answering thread: it
// waits in the greeter until its time limit closes it.
TEST_F(SealedGreeter, SlowSealedCallersHoldNoThreadAndAreClosedAtTheirLimit) {
  sealed_call_offer_seconds = 2;
  answer_body_timeout_peer = 2;  // each line within 2 s (they come every 0.3 s), the whole within 3 s
  answer_body_total_peer = 3;
  struct Case {
    Slowness how;
    int limit_ms;
  } cases[] = {{LINE_ONLY, 2000}, {HALF_OFFER, 2000}, {OFFER_THEN_TRICKLE, 3000}};
  for (const Case& c : cases) {
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<SlowSealedCaller>> slow;
    for (int i = 0; i < 3; ++i) slow.push_back(std::make_unique<SlowSealedCaller>(port, c.how));
    // Until just before the limit each is waiting, open, and nobody has a thread.
    while (loopback::elapsed_ms(began) < c.limit_ms - 700) {
      EXPECT_EQ(answer_threads_running(), 0) << c.how;
      for (auto& s : slow) {
        EXPECT_FALSE(s->closed()) << c.how;
        if (c.how == OFFER_THEN_TRICKLE) {
          EXPECT_TRUE(s->trickle());
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pace of the trickle
    }
    for (auto& s : slow) EXPECT_TRUE(loopback::wait_until([&] { return s->closed(); }, 5000)) << c.how;
    EXPECT_GE(loopback::elapsed_ms(began), c.limit_ms - 100) << c.how;
    ASSERT_TRUE(all_answered());
  }
  // What the tricklers sent is kept, marked as silent and as encrypted.
  const std::string store = stored();
  EXPECT_EQ(messages_count_headers(store.c_str()), 3);
  const std::string entry = std::string(MESSAGES_SEALED_MARK) + "\r\ns\r\n";
  EXPECT_NE(store.find(entry), std::string::npos) << store;
  EXPECT_NE(store.find(std::string("s\r\n") + BODY_SILENT_MARK), std::string::npos) << store;
}
