// Sending and receiving the chat stream at each level, the request gate, send
// errors and the receive worker with echo.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "chat/chat_cipher.h"
#include "chat/pane.h"
#include "chat/privacy_wait.h"
#include "platform/sys.h"
#include "tests/unit/test_chat_support.h"

namespace {

using chat_test::RawLink;
using chat_test::read_bytes;

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

std::string encoded(const uint8_t start[8], const std::string& text) {
  uint8_t key[8];
  memcpy(key, start, 8);
  int32_t count = 0;
  std::string wire;
  for (unsigned char c : text) {
    uint8_t out[8];
    chat_encode_char(key, &count, c, out);
    wire.append(reinterpret_cast<char*>(out), 8);
  }
  return wire;
}

int send(UiWindow w, const std::string& text, int flags = CHAT_SHOW) {
  return chat_send(w, text.data(), static_cast<int>(text.size()), flags);
}

const uint8_t KEY[8] = {0x3a, 0x91, 0x04, 0xee, 0x57, 0xc2, 0x68, 0x1d};

class ChatWire : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_fake::reset();
    chat_fake::reset();
    ASSERT_TRUE(link.ok());
  }
  RawLink link;
};

TEST_F(ChatWire, TypedCharacterAtLevelsZeroAndOne) {
  EXPECT_EQ(send(link.ui(), "a"), 1);
  EXPECT_EQ(read_bytes(link.peer, 1), "\x61");
  chat_set_level_out(&link.record, 1);
  EXPECT_EQ(send(link.ui(), "a"), 1);
  EXPECT_EQ(read_bytes(link.peer, 1), bytes({0x9e}));
  EXPECT_EQ(link.window.local.text(), "aa");
  EXPECT_TRUE(chat_test::nothing_waiting(link.peer));
}

TEST_F(ChatWire, OneCharacterIsEightBytesAtLevelsTwoAndThree) {
  for (int level : {2, 3}) {
    memcpy(link.record.skey, KEY, 8);
    link.record.scnt = 0;
    chat_set_level_out(&link.record, level);
    EXPECT_EQ(send(link.ui(), "a"), 8);
    EXPECT_EQ(read_bytes(link.peer, 8), encoded(KEY, "a")) << "level " << level;
    EXPECT_EQ(link.record.scnt, 1);
    EXPECT_TRUE(chat_test::nothing_waiting(link.peer));
  }
}

// A paste bigger than the send buffer arrives whole and in order.
TEST_F(ChatWire, LongPasteIsSentInFullAtEveryLevel) {
  std::string text;
  for (int i = 0; i < 700; ++i) text += static_cast<char>(' ' + i % 90);
  EXPECT_EQ(send(link.ui(), text, 0), static_cast<int>(text.size()));
  EXPECT_EQ(read_bytes(link.peer, text.size()), text);

  chat_set_level_out(&link.record, 1);
  send(link.ui(), text, 0);
  std::string wire = read_bytes(link.peer, text.size());
  ASSERT_EQ(wire.size(), text.size());
  for (size_t i = 0; i < text.size(); ++i) ASSERT_EQ(static_cast<char>(~wire[i]), text[i]) << i;

  memcpy(link.record.skey, KEY, 8);
  link.record.scnt = 0;
  chat_set_level_out(&link.record, 2);
  send(link.ui(), text, 0);
  EXPECT_EQ(read_bytes(link.peer, text.size() * 8), encoded(KEY, text));
}

TEST_F(ChatWire, TwelveBytesDecodeOnlyWhenTheSecondGroupIsComplete) {
  memcpy(link.record.rkey, KEY, 8);
  chat_set_level_in(&link.record, 2);
  std::string wire = encoded(KEY, "ok");
  std::atomic<bool> done{false};
  int result = 0;
  char buffer[CHAT_PIECE_CAPACITY + 1];
  std::thread receiver([&] {
    result = chat_receive(link.ui(), &link.record, buffer, sizeof buffer);
    done = true;
  });
  link.send(wire.substr(0, 12));
  // Wait until the receiver has taken the twelve bytes from the socket.
  ASSERT_TRUE(loopback::wait_until([&] {
    uint32_t waiting = 1;
    return sock_pending(link.record.sock, &waiting) == 0 && waiting == 0;
  }));
  EXPECT_FALSE(done.load()) << "returned before the second group was complete";
  link.send(wire.substr(12));
  receiver.join();
  ASSERT_EQ(result, 2);
  EXPECT_EQ(std::string(buffer, 2), "ok");
  EXPECT_EQ(buffer[2], '\0');
  EXPECT_EQ(link.record.rcnt, 2);
}

TEST_F(ChatWire, ReceiveUndoesLevelOneAndLeavesOtherThreeBytePiecesAlone) {
  char buffer[64];
  chat_set_level_in(&link.record, 1);
  link.send(bytes({0x9e, 0x9d}));
  ASSERT_EQ(chat_receive(link.ui(), &link.record, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer), "ab");

  chat_set_level_in(&link.record, 0);
  for (const std::string& piece : {bytes({0xff, 0xfb, 0x02}), bytes({0xff, 0xfc, 0x82}), bytes({0xfe, 0xfb, 0x82})}) {
    link.send(piece);
    ASSERT_EQ(chat_receive(link.ui(), &link.record, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), piece);
  }
  EXPECT_EQ(chat_levels(&link.record), 0u);
  EXPECT_TRUE(chat_test::nothing_waiting(link.peer));
}

TEST_F(ChatWire, AnIncomingLevelAboveFiveDeliversNothing) {
  char buffer[64];
  chat_set_level_in(&link.record, 6);
  EXPECT_EQ(chat_receive(link.ui(), &link.record, buffer, sizeof buffer), 0);
  EXPECT_EQ(ui_fake::count("chat_beep"), 1u);
}

// While this side waits for the acknowledgement only privacy sequences go out.
// What is typed while this side's request waits is shown at once, kept off
// the wire, and sent under the new level once the peer acknowledges.
TEST_F(ChatWire, OutstandingRequestKeepsTypedTextUntilTheLevelIsSettled) {
  privacy_request(link.ui(), 2);
  EXPECT_EQ(read_bytes(link.peer, 3), bytes({0xff, 0xfb, 0x82}));
  uint8_t pending[8];
  memcpy(pending, link.record.pkey, 8);
  ASSERT_NE(pending[0], 0) << "this test needs a pending key whose first byte is not 0";

  EXPECT_EQ(chat_send(link.ui(), "typed", 5, CHAT_SHOW), 0);
  EXPECT_EQ(link.window.local.text(), "typed") << "shown as typed";
  EXPECT_EQ(ui_fake::count("chat_beep"), 0u);
  EXPECT_TRUE(chat_test::nothing_waiting(link.peer)) << "but not sent yet";

  // The acknowledgement, joined to other text in one piece, moves the pending
  // key in, releases the gate and sends what was typed.
  link.send("hi" + bytes({0xff, 0xfd, 0x82}) + "!");
  char buffer[64];
  ASSERT_EQ(chat_receive(link.ui(), &link.record, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer), "hi!");
  EXPECT_EQ(chat_level_out(&link.record), 2);
  EXPECT_EQ(link.record.pkey[0], 0);
  EXPECT_EQ(read_bytes(link.peer, 5 * 8), encoded(pending, "typed"));
  EXPECT_EQ(send(link.ui(), "a"), 8);
  EXPECT_EQ(read_bytes(link.peer, 8), encoded(pending, "typeda").substr(5 * 8));
}

// A request nobody answers is given up after its time limit: the levels
// stay, the status says so, and what was typed goes out as it was.
TEST_F(ChatWire, UnansweredRequestIsGivenUpAndTheTypedTextSent) {
  privacy_request(link.ui(), 2);
  read_bytes(link.peer, 3);
  ASSERT_TRUE(chat_request_outstanding(&link.record));
  chat_send(link.ui(), "x", 1, CHAT_SHOW);
  EXPECT_FALSE(privacy_wait_check(link.ui(), &link.record, sys_monotonic_ms()));
  EXPECT_TRUE(privacy_wait_check(link.ui(), &link.record, sys_monotonic_ms() + PRIVACY_WAIT_LIMIT_MS + 1));
  EXPECT_FALSE(chat_request_outstanding(&link.record));
  EXPECT_EQ(chat_level_out(&link.record), 0);
  EXPECT_EQ(read_bytes(link.peer, 1), "x");
  EXPECT_EQ(link.window.status(), "No answer to the privacy request: the level was NOT changed  ");
}

TEST_F(ChatWire, SendErrorRunsTheDisconnectDisplayOnce) {
  ASSERT_EQ(shutdown(link.record.sock, SHUT_WR), 0);
  EXPECT_EQ(send(link.ui(), "x"), -1);
  auto shown = ui_fake::events_of("chat_disconnect");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].value, CHAT_PANE_LOCAL);
  EXPECT_EQ(link.record.sock, -1);
  EXPECT_EQ(link.window.local.text(), "");
  // The chat has ended: more typing fails without showing the end again.
  EXPECT_EQ(send(link.ui(), "y"), -1);
  EXPECT_EQ(ui_fake::count("chat_disconnect"), 1u);
}

TEST_F(ChatWire, NothingIsSentWithoutARecord) {
  chat_fake::Window empty(nullptr);
  EXPECT_EQ(send(&empty, "x"), 0);
  EXPECT_EQ(empty.local.text(), "");
}

// The receive worker of a plain Telnet client's call with Echo on.
TEST(ChatReceiveLoop, FillsTheRemotePaneEchoesAndEndsWithTheDisconnectDisplay) {
  ui_fake::reset();
  RawLink link(CF_INCOMING | CF_ECHO);
  ASSERT_TRUE(link.ok());
  std::thread worker([&] { chat_receive_loop(link.ui()); });

  link.send("hi\x07");
  EXPECT_EQ(read_bytes(link.peer, 3), "hi\x07");  // as filtered, before bell handling
  ASSERT_TRUE(loopback::wait_until([&] { return link.window.remote.text() == "hi"; }));
  EXPECT_EQ(ui_fake::count("chat_beep"), 1u);

  link.send(bytes({0xff, 0xf6, 'x', 'y', 0x08, 'z'}));
  EXPECT_EQ(read_bytes(link.peer, 4), bytes({0x07, 'y', 0x08, 'z'}));  // the answer, then the echo
  ASSERT_TRUE(loopback::wait_until([&] { return link.window.remote.text() == "hiz"; }));

  sock_shutdown_close(link.peer);
  link.peer = -1;
  ASSERT_TRUE(loopback::wait_until([&] { return ui_fake::count("chat_disconnect") == 1; }));
  worker.join();
  EXPECT_EQ(ui_fake::events_of("chat_disconnect")[0].value, CHAT_PANE_REMOTE);
  EXPECT_NE(link.record.sock, -1) << "the worker only hangs up: the window's thread closes";
  const int calls = active_calls.load();
  net_close(&link.record.sock);
  EXPECT_EQ(active_calls.load(), calls - 1);
}

// The window's thread ends the chat while the worker waits in a receive.
TEST(ChatReceiveLoop, EndsWhenTheWindowHangsUpAndLeavesTheCloseToTheWindow) {
  ui_fake::reset();
  RawLink link;
  ASSERT_TRUE(link.ok());
  std::thread worker([&] { chat_receive_loop(link.ui()); });
  link.send("text");
  ASSERT_TRUE(loopback::wait_until([&] { return link.window.remote.text() == "text"; }));
  EXPECT_TRUE(chat_test::nothing_waiting(link.peer)) << "no echo without the echo bit";
  const int calls = active_calls.load();
  net_hang_up(&link.record.sock);
  ASSERT_TRUE(loopback::wait_until([&] { return ui_fake::count("chat_disconnect") == 1; }));
  worker.join();
  EXPECT_NE(link.record.sock, -1);
  EXPECT_EQ(active_calls.load(), calls);
  net_close(&link.record.sock);
  EXPECT_EQ(active_calls.load(), calls - 1);
  EXPECT_EQ(loopback::read_all(link.peer, 5), "") << "the peer sees the end";
}

}  // namespace
