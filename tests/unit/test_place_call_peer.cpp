// Placing calls against a scripted callee on a loopback socket (a thread of
// the test): the call line, delivery outcomes, denial, the personal-call
// check, a greeting that is not ours, Cancel, no answer.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "calls/net.h"
#include "calls/place_call.h"
#include "calls/place_port.h"
#include "calls/ringback.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "platform/sock.h"
#include "tests/fake/place_fake.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

namespace {

// Runs place_call on the test thread against a callee whose script runs on a thread of its own.
// The script greets, reads the call line and then plays an outcome: a prompt for a text, an
// acknowledgement, a ready line, silence or a hang-up. What the user would see is read back from
// the events of the UI and dialog fakes, and what went over the wire from the callee's strings.
// Those strings are plain members written by the thread, so a test joins the callee before it
// looks at them. Where a chat starts, the socket stays open in the record and the test or fixture
// closes it.
const char* const GREETING = "Veskd 0002 81bf bob\r\n";
const char* const SEND_MESSAGE = "Veskd: send your message now, use '.' alone on a line to end.\r\n";
const char* const SEND_POPNOTE = "Veskd: send your popnote now, use '.' alone on a line to end.\r\n";
// This answer to the body counts as delivered. The tests send "Veskd: disk full" or nothing in its
// place to get the two failures.
const char* const RECEIVED = "Veskd: message received OK.\r\n";

// A callee that accepts one connection and runs a script on it.
struct Callee {
  loopback::Listening listening;
  std::thread thread;
  std::string call_line;
  std::string body;
  // Atomic because the cancel test polls it from the pump while the script is still running.
  std::atomic<bool> line_seen{false};

  explicit Callee(std::function<void(int32_t, Callee&)> script) {
    // Started in the constructor body, when all members are already initialised, so the thread can
    // use the listening socket and the flag at once.
    thread = std::thread([this, script] {
      // The limit of 10 seconds lets the thread end, and join return, when a test never connects.
      if (sock_wait_readable(listening.sock, 10000) <= 0) return;
      int32_t s = sock_accept(listening.sock, nullptr);
      if (s == -1) return;
      script(s, *this);
      // A script that returns hangs up, so an early return is how a test plays a callee that drops
      // the call.
      sock_shutdown_close(s);
    });
  }
  // A std::thread that is still joinable must not be destroyed, and the script uses this object,
  // so a test that leaves early on a failed assertion waits here.
  ~Callee() { join(); }
  void join() {
    if (thread.joinable()) thread.join();
  }
  std::string target() const { return "127.0.0.1:" + std::to_string(listening.port); }

  // Greets and reads the call line.
  bool greet(int32_t s, const char* greeting = GREETING) {
    loopback::send_text(s, greeting);
    call_line = loopback::read_line(s, 10);
    line_seen = true;
    // False means that the caller closed or stayed silent instead of sending a call line. Scripts
    // then stop without answering.
    return !call_line.empty();
  }
  // Reads a body up to its terminating dot line.
  void read_body(int32_t s) {
    for (;;) {
      std::string line = loopback::read_line(s, 10);
      // The dot line is left out of body. An empty string means that no line came, since a blank
      // line of text would still carry its line end, so a lost connection cannot keep the loop
      // running.
      if (line.empty() || line == ".\r\n") return;
      body += line;
    }
  }
};

std::vector<std::string> statuses() {
  std::vector<std::string> out;
  for (const auto& e : ui_fake::events_of("place_status")) out.push_back(e.text);
  return out;
}

bool has_status(const std::string& text) {
  for (const auto& s : statuses()) {
    if (s == text) return true;
  }
  return false;
}

long end_result() {
  auto ends = ui_fake::events_of("place_end");
  // 0 stands for no place_end event.
  return ends.empty() ? 0 : ends.back().value;
}

class PlaceCall : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_defaults();
    ClientTimeout = 10;
    // With no login name the caller appears as "Vesk" in the call lines below.
    login_name[0] = '\0';
    ui_fake::reset();
    // These are shared by the whole process. Left over from an earlier test, they could suppress
    // the first ring-back of this one.
    ringback_rung = false;
    ringback_last_tick = 0;
    call_record_init(&record);
    text[0] = '\0';
    record.mesg = text;
    // The buffer is one byte longer than this, for the terminating zero.
    record.mlen = CALL_MESG_SIZE;
  }
  // Closes a connection that was left open for the chat window, which does not exist here.
  void TearDown() override { net_close(&record.sock); }

  int press(int button, const std::string& to) {
    // place_call takes no target argument; it gets the text from the dialog, which the fake stands
    // in for.
    place_fake::set_target(to);
    return place_call(dialog, button, &record);
  }
  void set_text(const char* t) { snprintf(text, sizeof text, "%s", t); }

  CallRecord record;
  char text[CALL_MESG_SIZE + 1];
  UiWindow dialog = reinterpret_cast<UiWindow>(0x305);
};

}  // namespace

TEST_F(PlaceCall, DefaultChatAsksFor8001AndEndsForTheChatWindow) {
  Callee callee([](int32_t s, Callee& c) {
    if (c.greet(s)) loopback::send_text(s, "Veskd: will chat, please wait.\r\nVeskd: Ready to chat now.\r\n");
  });
  EXPECT_EQ(press(PLACE_CHAT, callee.target()), PLACE_END_CHAT);
  callee.join();
  // A chat asks for 0xc001, and the offer 0x81bf in the greeting cuts that to 0x8001.
  EXPECT_EQ(callee.call_line, "Veskc 0002 8001 Vesk\r\n");
  EXPECT_EQ(end_result(), PLACE_END_CHAT);
  EXPECT_TRUE(has_status("bob\nwill chat, Please wait..."));
  EXPECT_STREQ(record.answ, "bob");
  EXPECT_EQ(ui_fake::count("place_timer_start"), 1u);
  // The connection is left to the chat window.
  EXPECT_NE(record.sock, -1);
  char recent[RECENT_CALLS][RECENT_CALL_SIZE];
  recent_calls_snapshot(recent);
  // The newest target is at the front of the list.
  EXPECT_EQ(std::string(recent[0]), callee.target());
}

TEST_F(PlaceCall, AutomaticPresetChatCarriesItsLocalBitsAndTheName) {
  snprintf(login_name, sizeof login_name, "alice");
  record.opts |= CF_AUTOMATIC | CF_PRESET | CF_CHAT;
  set_text("hello");
  Callee callee([](int32_t s, Callee& c) {
    if (c.greet(s)) loopback::send_text(s, "Veskd: Ready to chat now.\r\n");
  });
  EXPECT_EQ(press(PLACE_CHAT, callee.target()), PLACE_END_CHAT);
  callee.join();
  // 0xc083 cut to the offer 0x81bf is 0x8083. CF_AUTOMATIC and CF_PRESET add 0x50000000, whereas
  // CF_CHAT leaves no trace in the line.
  EXPECT_EQ(callee.call_line, "Veskc 0002 50008083 alice\r\n");
}

TEST_F(PlaceCall, EmailBitAddsTheMailPart) {
  MailOpts = 0x20;
  snprintf(EmailAddr, sizeof EmailAddr, "a@b.example");
  Callee callee([](int32_t s, Callee& c) {
    if (c.greet(s, "Veskd 0002 81bf bob\r\n")) loopback::send_text(s, "Veskd: Ready to chat now.\r\n");
  });
  press(PLACE_CHAT, callee.target());
  callee.join();
  // The address needs the 0x100 bit on both sides: the caller asks for 0xc101 and the offer 0x81bf
  // contains it, giving 0x8101.
  EXPECT_EQ(callee.call_line, "Veskc 0002 8101 Vesk+a@b.example\r\n");
}

TEST_F(PlaceCall, MessageDeliveredAndReported) {
  set_text("line one\r\nline two");
  Callee callee([](int32_t s, Callee& c) {
    if (!c.greet(s)) return;
    loopback::send_text(s, "RING!\r\nRING!\r\n");
    loopback::send_text(s, SEND_MESSAGE);
    c.read_body(s);
    loopback::send_text(s, RECEIVED);
  });
  EXPECT_EQ(press(PLACE_MESSAGE, callee.target()), PLACE_END_CANCEL);
  callee.join();
  EXPECT_EQ(callee.call_line, "Veskc 0002 8002 Vesk\r\n");
  // The text has no line end of its own, so one is added. Without it the closing dot would not
  // stand alone on its line.
  EXPECT_EQ(callee.body, "line one\r\nline two\r\n");
  // The number counts the RING! lines received so far.
  EXPECT_TRUE(has_status("\nRemote is ringing 2"));
  EXPECT_TRUE(has_status("Message delivered OK."));
  auto alerts = ui_fake::events_of("alert_box");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].caption, "Vesk Delivery Status");
  EXPECT_EQ(alerts[0].text, "Message delivered OK.\n" + callee.target());
  EXPECT_EQ(alerts[0].value, TEMPLATE_REPORT * 1000 + 110);
  // Delivery clears the bits that ask for a text to be sent, so the record no longer has one
  // outstanding.
  EXPECT_EQ(record.opts & (CF_MESSAGE | CF_POPNOTE | CF_PRESET), 0u);
  EXPECT_EQ(ui_fake::count("place_busy"), 1u);
}

TEST_F(PlaceCall, SuccessReportSuppressedByShowOkOrAutomatic) {
  for (int automatic = 0; automatic < 2; ++automatic) {
    SCOPED_TRACE(automatic);
    ui_fake::reset();
    // Each pass has a single reason for silence: first ClientShowOK is 0 on a normal call, then it
    // is 1 but the call is automatic.
    ClientShowOK = automatic ? 1 : 0;
    record.opts = CF_PRIVACY | (automatic ? static_cast<uint32_t>(CF_AUTOMATIC) : 0u);
    set_text("hi\n");
    Callee callee([](int32_t s, Callee& c) {
      if (!c.greet(s)) return;
      loopback::send_text(s, SEND_MESSAGE);
      c.read_body(s);
      loopback::send_text(s, RECEIVED);
    });
    EXPECT_EQ(press(PLACE_MESSAGE, callee.target()), PLACE_END_CANCEL);
    callee.join();
    EXPECT_EQ(callee.body, "hi\n");  // a text ending with a line feed gets only the dot
    EXPECT_TRUE(has_status("Message delivered OK."));
    EXPECT_EQ(ui_fake::count("alert_box"), 0u);
    // The next pass uses the same record for a new connection.
    net_close(&record.sock);
  }
}

TEST_F(PlaceCall, MessageToAPopnoteOnlyCalleeGoesAsPopnoteWithSignature) {
  loopback::Scratch scratch;
  std::string sig = scratch.file("sig.txt");
  FILE* f = fopen(sig.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The signature file has no line end either, and the expected body shows one added after it.
  fputs("-- bob", f);
  fclose(f);
  snprintf(SignFil, sizeof SignFil, "%s", sig.c_str());
  // The button pressed is for a message, yet the signature is used: the offer 0x8080 has no
  // message bit, so the call turns into a popnote before the body is sent.
  SignOpts = 1;  // popnotes only
  set_text("note");
  Callee callee([](int32_t s, Callee& c) {
    if (!c.greet(s, "Veskd 0002 8080 bob\r\n")) return;
    loopback::send_text(s, SEND_POPNOTE);
    c.read_body(s);
    loopback::send_text(s, RECEIVED);
  });
  EXPECT_EQ(press(PLACE_MESSAGE, callee.target()), PLACE_END_CANCEL);
  callee.join();
  EXPECT_EQ(callee.call_line, "Veskc 0002 8080 Vesk\r\n");
  EXPECT_EQ(callee.body, "note\r\n-- bob\r\n");
}

TEST_F(PlaceCall, PresetChatDeliversTheShortReplyPathThenChats) {
  record.opts |= CF_PRESET;
  set_text("are you there?");
  Callee callee([](int32_t s, Callee& c) {
    if (!c.greet(s)) return;
    loopback::send_text(s, SEND_POPNOTE);
    c.read_body(s);
    loopback::send_text(s, RECEIVED);
    // The delivery does not finish a preset chat. The caller keeps reading lines on the same
    // connection until this one.
    loopback::send_text(s, "Veskd: Ready to chat now.\r\n");
  });
  EXPECT_EQ(press(PLACE_CHAT, callee.target()), PLACE_END_CHAT);
  callee.join();
  // 0xc083 cut to the offer is 0x8083, and CF_PRESET adds 0x40000000. Message and popnote are both
  // on offer to the callee, which picks one by its prompt.
  EXPECT_EQ(callee.call_line, "Veskc 0002 40008083 Vesk\r\n");
  EXPECT_EQ(callee.body, "are you there?\r\n");
  EXPECT_EQ(record.opts & (CF_PRESET | CF_POPNOTE | CF_MESSAGE), 0u);
  // The chat bit has to outlast the delivery, unlike the bits for the text.
  EXPECT_NE(record.opts & CF_CHAT, 0u);
}

TEST_F(PlaceCall, NotAcknowledgedShowsTheLineAndBothReports) {
  set_text("x");
  Callee callee([](int32_t s, Callee& c) {
    if (!c.greet(s)) return;
    loopback::send_text(s, SEND_MESSAGE);
    c.read_body(s);
    loopback::send_text(s, "Veskd: disk full\r\n");
  });
  EXPECT_EQ(press(PLACE_MESSAGE, callee.target()), 0);
  callee.join();
  auto alerts = ui_fake::events_of("alert_box");
  ASSERT_EQ(alerts.size(), 2u);
  // The callee's own line is shown first, unchanged and with its line end, and the general report
  // follows.
  EXPECT_EQ(alerts[0].text, "Veskd: disk full\r\n");
  EXPECT_EQ(alerts[1].caption, "Vesk Delivery Status");
  EXPECT_EQ(alerts[1].text, "Strange...\nThe message was sent, but not acknowledged.\n" + callee.target());
  EXPECT_EQ(alerts[1].value, TEMPLATE_REPORT * 1000);
  // rfind with position 0 finds a match at the very start or none, so this checks how the status
  // begins.
  EXPECT_EQ(place_fake::status().rfind("can not talk to remote\n", 0), 0u) << place_fake::status();
  EXPECT_EQ(record.sock, -1);
  EXPECT_EQ(ui_fake::count("open_connection_enable"), 1u);
  EXPECT_EQ(ui_fake::count("place_restore"), 1u);  // ClientPopup is on by default
}

TEST_F(PlaceCall, ConnectionErrorWhenTheCalleeHangsUpInsteadOfAcknowledging) {
  set_text("x");
  Callee callee([](int32_t s, Callee& c) {
    if (!c.greet(s)) return;
    loopback::send_text(s, SEND_MESSAGE);
    // Returning here closes the connection in place of an acknowledgement.
    c.read_body(s);
  });
  EXPECT_EQ(press(PLACE_MESSAGE, callee.target()), 0);
  callee.join();
  EXPECT_TRUE(ui_fake::saw("alert_box", "Communication error\n" + callee.target()));
  EXPECT_TRUE(has_status("Communication error"));
  EXPECT_EQ(place_fake::status().rfind("can not talk to remote\n", 0), 0u);
}

TEST_F(PlaceCall, DeniedCallSendsNoCallLine) {
  Callee callee([](int32_t s, Callee& c) {
    loopback::send_text(s, "Veskd 0002 8001 bob\r\n");
    // Reads until the caller closes, so anything sent after the greeting would turn up here. The
    // offer 0x8001 has neither the message nor the popnote bit, which leaves 0x8000 of the
    // request.
    c.call_line = loopback::read_all(s, 10);
  });
  EXPECT_EQ(press(PLACE_MESSAGE, callee.target()), 0);
  callee.join();
  EXPECT_EQ(callee.call_line, "");
  EXPECT_EQ(place_fake::status(), "Connection denied.\nThe remote Vesk is refusing calls of this type.");
  EXPECT_EQ(record.sock, -1);
}

TEST_F(PlaceCall, PersonalCallAnsweredBySomebodyElse) {
  // Answering no ends the dialog, yes goes on with the call, and any other button leaves the
  // dialog open with a status text. In the first and last case the callee must see no call line.
  struct {
    long button;
    int result;
    bool line_sent;
    const char* status;
  } cases[] = {
      {VERIFY_NO, PLACE_END_CANCEL, false, nullptr},
      {VERIFY_YES, PLACE_END_CHAT, true, nullptr},
      {2, 0, false, "\nno connection."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    ui_fake::reset();
    call_record_init(&record);
    // call_record_init starts the record afresh, so the text buffer has to be attached again.
    record.mesg = text;
    ui_fake::answer("place_verify", c.button);
    Callee callee([](int32_t s, Callee& peer) {
      loopback::send_text(s, "Veskd 0002 81bf carol\r\n");
      peer.call_line = loopback::read_line(s, 10);
      if (!peer.call_line.empty()) loopback::send_text(s, "Veskd: Ready to chat now.\r\n");
    });
    const std::string target = "bob@" + callee.target();
    EXPECT_EQ(press(PLACE_CHAT, target), c.result);
    // A chat leaves its socket open. Closing it here lets the check for -1 below hold in all three
    // cases.
    if (c.result == PLACE_END_CHAT) net_close(&record.sock);
    callee.join();
    EXPECT_EQ(ui_fake::count("place_verify"), 1u);
    EXPECT_EQ(!callee.call_line.empty(), c.line_sent) << callee.call_line;
    if (c.status) {
      EXPECT_EQ(place_fake::status(), c.status);
    }
    EXPECT_EQ(record.sock, -1);
  }
}

TEST_F(PlaceCall, PersonalCallNotCheckedWhenTheNameMatchesOrVerifyIsOff) {
  for (int verify = 0; verify < 2; ++verify) {
    ui_fake::reset();
    call_record_init(&record);
    record.mesg = text;
    // Pass 0 calls carol, reaches BOB and has the check switched off. Pass 1 has it on but calls
    // bob, which matches BOB when case is ignored.
    ClientVerify = verify;
    Callee callee([](int32_t s, Callee& c) {
      if (c.greet(s, "Veskd 0002 81bf BOB\r\n")) loopback::send_text(s, "Veskd: Ready to chat now.\r\n");
    });
    const std::string who = verify ? "bob@" : "carol@";
    EXPECT_EQ(press(PLACE_CHAT, who + callee.target()), PLACE_END_CHAT);
    callee.join();
    EXPECT_EQ(ui_fake::count("place_verify"), 0u);
    net_close(&record.sock);
  }
}

TEST_F(PlaceCall, ForeignGreetingOpensTheChatOnTheRawConnection) {
  Callee callee([](int32_t s, Callee& c) {
    loopback::send_text(s, "220 mail.example ESMTP ready\r\n");
    c.call_line = loopback::read_all(s, 10);
  });
  // The message button was pressed, but a greeting that does not follow the protocol leads to the
  // chat window, with nothing sent to the other side.
  EXPECT_EQ(press(PLACE_MESSAGE, callee.target()), PLACE_END_CHAT);
  EXPECT_EQ(end_result(), PLACE_END_CHAT);
  EXPECT_NE(record.sock, -1);
  // Must come before the join, because the script reads until this end closes.
  net_close(&record.sock);  // as the chat window would in the end
  callee.join();
  EXPECT_EQ(callee.call_line, "");
}

TEST_F(PlaceCall, CancelDuringTheWaitIsReportedAsCancelled) {
  Callee callee([](int32_t s, Callee& c) {
    if (c.greet(s)) loopback::read_all(s, 10);  // never answers
  });
  bool cancelled = false;
  // The hook runs inside place_call while it waits, so the cancel is a nested call on the same
  // thread and record, just as a button press handled by the pump would be.
  ui_fake::on_pump([&] {
    // Waits for the call line so that the cancel falls into the wait for an answer, and runs once,
    // since the nested call may pump again.
    if (callee.line_seen && !cancelled) {
      cancelled = true;
      place_call(dialog, PLACE_CANCEL, &record);
    }
  });
  EXPECT_EQ(press(PLACE_CHAT, callee.target()), 0);
  callee.join();
  auto s = statuses();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[s.size() - 2], "\nCancelled");
  EXPECT_EQ(s.back(), "cancelled call to\n" + callee.target());
  EXPECT_EQ(record.sock, -1);
}

TEST_F(PlaceCall, RejectedWhenTheCalleeHangsUp) {
  Callee callee([](int32_t s, Callee& c) { c.greet(s); });
  // The ring-back timer fires after the hang-up and before the reading loop
  // sees it: it must not make the hang-up look like the user's Cancel.
  bool ticked = false;
  ui_fake::on_pump([&] {
    // Holds the tick back until the caller is waiting for the answer, and lets it happen once.
    if (ticked || record.sock == -1 || !has_status("\nWaiting for answer")) return;
    if (sock_wait_readable(record.sock, 2000) <= 0) return;  // the callee's close arrives
    ticked = true;
    ringback_tick(dialog, &record, 0x113, 50000, time(nullptr));
  });
  EXPECT_EQ(press(PLACE_CHAT, callee.target()), 0);
  // Without this the test could pass although the timer never came between the hang-up and the
  // read.
  EXPECT_TRUE(ticked);
  callee.join();
  EXPECT_EQ(place_fake::status().rfind(callee.target() + "\nrejected the call.\n", 0), 0u) << place_fake::status();
}

TEST_F(PlaceCall, NoAnswerAfterClientTimeout) {
  ClientTimeout = 1;
  std::atomic<bool> done{false};
  Callee callee([&done](int32_t s, Callee& c) {
    if (!c.greet(s)) return;
    // Keeps the connection open and silent, so the caller can stop only by its own timeout of 1
    // second.
    loopback::wait_until([&done] { return done.load(); }, 10000);
  });
  EXPECT_EQ(press(PLACE_CHAT, callee.target()), 0);
  // Set before the join, or the script would sit out its 10 seconds.
  done = true;
  callee.join();
  EXPECT_EQ(place_fake::status(), "\nNo Answer\nso I disconnected");
  EXPECT_EQ(record.sock, -1);
}

TEST_F(PlaceCall, UnknownLinesAreShown) {
  Callee callee([](int32_t s, Callee& c) {
    if (c.greet(s)) loopback::send_text(s, "hello there\r\nVeskd: Ready to chat now.\r\n");
  });
  EXPECT_EQ(press(PLACE_CHAT, callee.target()), PLACE_END_CHAT);
  callee.join();
  // An unknown line is shown with its line end and does not stop the wait; the ready line after it
  // still starts the chat.
  EXPECT_TRUE(has_status("???\nhello there\r\n"));
}

TEST_F(PlaceCall, BadTargetsNeverConnect) {
  const std::string long_host(70, 'h');
  // An empty target and a host of 70 characters are refused alike, before the dialog is marked
  // busy.
  for (const std::string& to : {std::string(""), long_host}) {
    ui_fake::reset();
    EXPECT_EQ(press(PLACE_CHAT, to), 0);
    EXPECT_TRUE(ui_fake::saw("alert_box", "Missing Host Name"));
    EXPECT_EQ(place_fake::status(), "bad host name\n" + to + "\n");
    EXPECT_EQ(ui_fake::count("place_busy"), 0u);
    EXPECT_EQ(ui_fake::count("open_connection_enable"), 1u);
  }
}

TEST_F(PlaceCall, ConnectErrorIsShown) {
  uint16_t port;
  {
    // Borrows a port number from a listener that is gone at the end of the block, so the connect
    // below finds nobody there.
    loopback::Listening gone;
    port = gone.port;
  }
  EXPECT_EQ(press(PLACE_CHAT, "127.0.0.1:" + std::to_string(port)), 0);
  EXPECT_EQ(place_fake::status().rfind("connect error\n", 0), 0u) << place_fake::status();
}

TEST_F(PlaceCall, MailButtonsHandToTheMailSenderWithoutCallingThePeer) {
  // No mail server listens there: the sender fails, the dialog goes idle.
  snprintf(SmtpServer, sizeof SmtpServer, "127.0.0.1:1");
  snprintf(EmailAddr, sizeof EmailAddr, "ann@mail.example");
  for (int button : {PLACE_EMAIL, PLACE_DYNAPOST}) {
    ui_fake::reset();
    EXPECT_EQ(press(button, "127.0.0.1+joe@mail.example"), 0);
    EXPECT_TRUE(ui_fake::saw("alert_box", "Could Not Connect"));
    EXPECT_EQ(ui_fake::count("open_connection_enable"), 1u);
    // The dialog has to stay open after the failure so that the user can try again.
    EXPECT_FALSE(ui_fake::saw("place_end"));
    EXPECT_EQ(record.sock, -1);
  }
}

TEST_F(PlaceCall, PortOfAnEarlierTargetIsNotReused) {
  Callee callee([](int32_t s, Callee& c) {
    if (c.greet(s)) loopback::send_text(s, "Veskd: Ready to chat now.\r\n");
  });
  press(PLACE_CHAT, callee.target());
  callee.join();
  net_close(&record.sock);
  // The check at the end means something only if the record really held another port before.
  ASSERT_EQ(record.port, callee.listening.port);
  // A target without a port: refused for its host, but not given the old port.
  press(PLACE_CHAT, std::string(70, 'h'));
  // The port goes back to the default before the host name is judged, so even a refused target
  // clears the old one.
  EXPECT_EQ(record.port, VESK_DEFAULT_PORT);
}

// A body that the callee does not take in fits only in part: send failure.
TEST(SendBody, PartialSendIsASendFailure) {
  settings_defaults();
  ui_fake::reset();
  // Small buffers from the start, so the window the callee offers stays small.
  loopback::Listening listening;
  // Accepted sockets inherit the receive buffer size from the listening one, so it is set before
  // the connection exists.
  int small = 2048;
  setsockopt(listening.sock, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  int32_t ours = loopback::connect_to(listening.port);
  ASSERT_NE(ours, -1);
  int32_t peer = sock_accept(listening.sock, nullptr);
  ASSERT_NE(peer, -1);
  // net_close lowers this count by one. The socket was opened by the test helper, so the test adds
  // the call itself to keep the count balanced.
  active_calls += 1;
  setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // 200,000 microseconds. The peer never reads, so once the small buffers are full a blocking send
  // would otherwise wait without end.
  timeval limit{0, 200000};
  setsockopt(ours, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  static char big[CALL_MESG_SIZE + 1];
  memset(big, 'x', CALL_MESG_SIZE);
  big[CALL_MESG_SIZE] = '\0';
  CallRecord record;
  call_record_init(&record);
  snprintf(record.call, sizeof record.call, "peer");
  record.mesg = big;
  record.sock = ours;
  NetReader lines;
  net_reader_init(&lines, &record.sock, true);
  EXPECT_EQ(deliver_text(nullptr, &record, &lines), BODY_SEND_FAILED);
  // After a partial send the connection is of no further use for this call, and the record must
  // show it as closed.
  EXPECT_EQ(record.sock, -1);
  EXPECT_TRUE(ui_fake::saw("alert_box", "Error while sending the message.\npeer"));
  sock_shutdown_close(peer);
}
