// The call record, target parsing, error texts and service names.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "calls/net.h"
#include "core/settings.h"
#include "platform/sock.h"
#include "tests/fake/ui_fake.h"

// Checks how a call record starts out, how the typed target is split into host and port, and how
// error codes and service names turn into text and numbers. call_parse_target works on an
// initialised record: it reads call, fills host, and leaves the starting port in place when the
// target names none. Alerts and window texts are read back from ui_fake, which is reset before the
// tests that count them.
TEST(CallRecord, InitGivesTheStartingState) {
  CallRecord r;
  // Filling the record with a non-zero pattern makes a field that the initialiser forgets show up,
  // where fresh memory might happen to be zero.
  memset(&r, 0x5a, sizeof r);
  call_record_init(&r);
  EXPECT_EQ(r.sign, 0x2bd00f42u);
  EXPECT_EQ(r.time, 0);
  EXPECT_EQ(r.port, 54637);
  EXPECT_EQ(r.opts, 0x8000u);
  EXPECT_EQ(r.fcnt, 0u);
  EXPECT_EQ(r.mlen, 0);
  EXPECT_EQ(r.serr, 0);
  EXPECT_EQ(r.sock, -1);
  EXPECT_EQ(r.mesg, nullptr);
  EXPECT_EQ(r.sizs, nullptr);
  // The OR is zero only if the three bytes are, so one check covers the three keys.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.rkey[i] | r.skey[i] | r.pkey[i], 0);
  EXPECT_EQ(r.addr.family, 0);
  EXPECT_EQ(r.addr.address, 0u);
  EXPECT_STREQ(r.host, "");
  EXPECT_STREQ(r.call, "");
  EXPECT_STREQ(r.answ, "");
}

// Holds one target and what the record must contain afterwards; a refused target still has an
// expected host and port.
struct TargetCase {
  const char* call;
  int result;  // 0 parsed, 1 refused
  const char* host;
  int port;
};

TEST(CallParseTarget, SplitsUserHostPortAndMailPart) {
  const std::string h64(64, 'h');
  // One character over the longest host accepted, to test both sides of the limit.
  const std::string h65(65, 'h');
  const std::string long_ok = "joe@" + h64 + ":7000";
  const std::string long_bad = "joe@" + h65;
  // In the first case "joe@" is dropped, pc7 runs up to the colon, 5000 is the port, and the part
  // from the "+" on is ignored, including its second "@".
  const TargetCase cases[] = {
      {"joe@pc7:5000+joe@mail.example", 0, "pc7", 5000},
      {"pc7", 0, "pc7", 54637},
      {"a+b@c", 0, "a", 54637},  // "+" before the "@": host from the start
      {"@pc7", 0, "pc7", 54637},
      {"joe@pc7+x", 0, "pc7", 54637},
      {"pc7:", 0, "pc7", 54637},     // a colon at the end keeps the port
      {"pc7: 80", 0, "pc7", 54637},  // so does a blank after it
      {"pc7:http", 0, "pc7", 80},    // a service name
      {"pc7:6000x", 0, "pc7", 6000},
      {"10.1.2.3:1", 0, "10.1.2.3", 1},
      {"", 0, "", 54637},
      {long_ok.c_str(), 0, h64.c_str(), 7000},
      {long_bad.c_str(), 1, "", 54637},
  };
  for (const TargetCase& c : cases) {
    CallRecord r;
    // The port 54637 expected in many cases comes from here, not from the parser.
    call_record_init(&r);
    snprintf(r.call, sizeof r.call, "%s", c.call);
    EXPECT_EQ(call_parse_target(&r), c.result == 0) << c.call;
    EXPECT_STREQ(r.host, c.host) << c.call;
    EXPECT_EQ(r.port, c.port) << c.call;
  }
}

// A scan that relied on a NUL would run on into the fields after call. The text is also too long
// for a host, so it is refused and host stays empty.
TEST(CallParseTarget, CallTextWithoutTerminatorIsReadWithinItsBuffer) {
  CallRecord r;
  call_record_init(&r);
  memset(r.call, 'x', sizeof r.call);  // no NUL anywhere
  EXPECT_FALSE(call_parse_target(&r));
  EXPECT_STREQ(r.host, "");
}

TEST(NetErrorText, WordsTheTableAndSpellsOutTheRest) {
  struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "No error."},
      {10004,
       "The call was cancelled.\nThis can be caused by\na short response time,\nor\nYou interrupted the process"},
      {10038, "Invalid socket descriptor"},
      {10054, "The virtual circuit was reset by the remote side"},
      {10061,
       "The connection attempt was refused.\nVesk is not running on the remote site\nor\nVesk is answering on a "
       "different port."},
      {10065, "Host Unreachable, No route to host, probably offline."},
      {10093, "Successful WSAStartup not yet performed"},
      {11001, "Authoritative Answer: Host not found"},
      {11004, "Valid name, no data record of requested type"},
      {10035, "Winsock Error:10035"},
      {-7, "Winsock Error:-7"},
  };
  for (const auto& c : cases) EXPECT_STREQ(net_error_text(c.code), c.text) << c.code;
}

TEST(NetErrorText, UnknownCodesUseABufferPerThread) {
  const char* mine = net_error_text(12345);
  std::string other;
  // The text is copied inside the thread, because a buffer that belongs to the thread may not
  // outlive it. The pointer in mine is kept across the other call to show that its text is not
  // overwritten.
  std::thread t([&] { other = net_error_text(54321); });
  t.join();
  EXPECT_STREQ(mine, "Winsock Error:12345");
  EXPECT_EQ(other, "Winsock Error:54321");
}

TEST(NetServicePort, NumbersNamesAndUnknownServices) {
  ui_fake::reset();
  // Leading digits are taken as the number and the rest is ignored.
  EXPECT_EQ(net_service_port("5000abc"), 5000);
  EXPECT_EQ(net_service_port("80"), 80);
  EXPECT_EQ(net_service_port("http"), 80);
  EXPECT_EQ(net_service_port("http+mail"), 80);  // only letters and digits make the name
  EXPECT_EQ(ui_fake::count("alert_box"), 0u);

  EXPECT_EQ(net_service_port("-5"), 0);
  // Asserted, not just expected, since the next line would index an empty list.
  ASSERT_EQ(ui_fake::count("alert_box"), 1u);
  // rfind with position 0 matches only at the start, so this is a "begins with" check.
  EXPECT_EQ(ui_fake::events_of("alert_box")[0].text.rfind("getservbyname failed\nunknown service\n", 0), 0u);

  EXPECT_EQ(net_service_port("nosuchservicexyz"), 0);
  EXPECT_TRUE(ui_fake::saw("alert_box", "unknown service\nnosuchservicexy"));  // 16 characters at most
}

TEST(NetServicePort, NumberBeyondThePortRangeIsRefused) {
  ui_fake::reset();
  // Cut down to 16 bits, 70000 would become 4464 and the call would go to a wrong port.
  EXPECT_EQ(net_service_port("70000"), 0);
  EXPECT_TRUE(ui_fake::saw("alert_box", "unknown service\n70000"));
  EXPECT_EQ(net_service_port("65535"), 65535);
}

TEST(NetLocalAddress, ShowsProgressThenTheAnswer) {
  ui_fake::reset();
  int window = 0;
  uint32_t address = net_local_address(&window);
  auto texts = ui_fake::events_of("set_window_text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Looking up\nHostName\nand IP address...");
  EXPECT_EQ(texts[1].text.rfind(std::string(login_name) + "\n", 0), 0u);
  // Whether this machine's name resolves is not known beforehand; an address of 0 must come with
  // the loopback name and number as the text.
  if (address == 0) {
    EXPECT_NE(texts[1].text.find("\nlocalhost\n127.0.0.1"), std::string::npos);
  }
  // The window is optional: without one the address is the same.
  EXPECT_EQ(net_local_address(nullptr), address);
}
