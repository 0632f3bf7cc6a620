// The About box's value columns and the call debug dump's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/call_record.h"
#include "core/icon_ids.h"
#include "core/ui_port.h"
#include "tests/fake/ui_fake.h"
#include "ui/about_text.h"
#include "ui/call_dump.h"

namespace {

// The fourth number of the state is the web server's state: 0, 1 and 2 print as Stopped, Running
// and Shutting Down. The last two become the hit and cache counts in brackets, so {2000, 3, 12, 1,
// 40, 7} ends in "Running (40 hits/7 cache)".
TEST(AboutBox, VeskColumnShowsTheStateOfThisCopy) {
  struct Case {
    AboutState state;
    const char* text;
  } cases[] = {
      {{54637, 0, 0, 0, 0, 0}, "1.42\n0002\n54637\n0\n0\nStopped (0 hits/0 cache)"},
      {{2000, 3, 12, 1, 40, 7}, "1.42\n0002\n2000\n3\n12\nRunning (40 hits/7 cache)"},
      {{2000, 1, 0, 2, 5, 1}, "1.42\n0002\n2000\n1\n0\nShutting Down (5 hits/1 cache)"},
  };
  for (const Case& c : cases) {
    char text[256];
    about_vesk_values(text, sizeof text, c.state);
    EXPECT_STREQ(text, c.text);
  }
  // A state outside 0 to 2 falls back to "Stopped".
  EXPECT_STREQ(about_web_state_name(7), "Stopped");
}

// 0x0101 reads the same in either byte order; 0x0201, which must print as "2.1", is the word that
// pins the order down.
TEST(AboutBox, SocketColumnPrintsEachWordHighBytePointLowByte) {
  char text[256];
  about_socket_values(text, sizeof text, 0x0101, 0x0202, "WinSock 2.0", "Running");
  EXPECT_STREQ(text, "1.1\n2.2\nWinSock 2.0\nRunning\n");
  // Null names still give their empty lines, so the column keeps its four rows.
  about_socket_values(text, sizeof text, 0x0201, 0x0000, nullptr, nullptr);
  EXPECT_STREQ(text, "2.1\n0.0\n\n\n");
}

// Backslashes turn into slashes, and a blank, "%" and "#" in the path are escaped, so that the one
// bare "#" is the one before the fragment. An empty fragment counts as none.
TEST(AboutBox, ReadMeAddressesNameTheFileInFull) {
  struct Case {
    const char* path;
    const char* fragment;
    const char* url;
  } cases[] = {
      {"C:\\Program Files\\Vesk\\README.html", nullptr, "file:///C:/Program%20Files/Vesk/README.html"},
      {"C:\\Vesk\\README.html", "contact", "file:///C:/Vesk/README.html#contact"},
      {"D:\\50% #1\\README.html", "", "file:///D:/50%25%20%231/README.html"},
  };
  for (const Case& c : cases) {
    char url[128];
    ASSERT_TRUE(about_file_url(c.path, c.fragment, url, sizeof url)) << c.url;
    EXPECT_STREQ(url, c.url);
  }
  // The buffer starts as "x" to show that a URL that does not fit leaves an empty string, not old
  // or half-written text.
  char small[16] = "x";
  EXPECT_FALSE(about_file_url("C:\\a\\long\\path\\README.html", nullptr, small, sizeof small));
  EXPECT_STREQ(small, "");
}

// The record keeps the caller's pointer in mesg, so that buffer must outlive the record.
CallRecord sample_record(char* mesg) {
  CallRecord r;
  memset(&r, 0, sizeof r);
  r.sign = CALL_SIGN;
  r.time = 1700000000;
  r.port = 54637;
  r.opts = 0x40008000u;
  r.fcnt = 0x00010002u;
  r.mlen = 5;
  r.serr = 10054;
  r.sock = -1;
  r.mesg = mesg;
  r.sizs = nullptr;
  const unsigned char dotted[4] = {10, 0, 0, 7};
  memcpy(&r.addr.address, dotted, 4);
  snprintf(r.host, sizeof r.host, "%s", "pc7");
  snprintf(r.call, sizeof r.call, "%s", "bob@pc7");
  snprintf(r.answ, sizeof r.answ, "%s", "Veskd 0002 81bf pat");
  return r;
}

TEST(CallDump, ShowsEveryFieldInOrder) {
  char mesg[] = "hello";
  const CallRecord r = sample_record(mesg);
  char text[1024];
  call_dump_text(&r, text, sizeof text);
  char pointer[32];
  // How a null pointer prints with %p depends on the C library, so the expected text is made with
  // the same call.
  snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(nullptr));
  const std::string want = std::string(
                               "\nsign: 0x2bd00f42\ntime: 1700000000\nport: 54637\nopts: 0x40008000\nfcnt: "
                               "0x00010002\nmlen: 5\nserr: 10054\nsock: -1\nmesg: hello                           "
                               "\nsizs: ") +
                           pointer + "\naddr: 10.0.0.7\nhost: pc7\ncall: bob@pc7\nansw: Veskd 0002 81bf pat";
  EXPECT_EQ(text, want);
}

// The fake packs the box's template and icon into one value, template * 1000 + icon, so a single
// comparison checks both.
TEST(CallDump, IsAReportCaptionedDebugInfo) {
  ui_fake::reset();
  char mesg[] = "";
  const CallRecord r = sample_record(mesg);
  call_dump(nullptr, &r);
  const auto shown = ui_fake::events_of("alert_box");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Debug Info");
  EXPECT_EQ(shown[0].value, TEMPLATE_REPORT * 1000 + ICON_SETUP);
  EXPECT_NE(shown[0].text.find("call: bob@pc7"), std::string::npos);
  call_dump(nullptr, nullptr);  // no record: nothing to show
  EXPECT_EQ(ui_fake::count("alert_box"), 1u);
}

}  // namespace
