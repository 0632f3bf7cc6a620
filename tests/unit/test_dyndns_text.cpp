// The texts of a dynamic-DNS update: token, path, request, answer, results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/net_service.h"
#include "dyndns/dyndns_layout.h"
#include "dyndns/dyndns_text.h"

namespace {

TEST(DynDnsText, BasicCredentialsArePaddedBase64) {
  struct Row {
    const char* user;
    const char* password;
    const char* token;
  } rows[] = {
      {"Aladdin", "open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},  // 19 bytes: two "="
      {"abc", "defgh", "YWJjOmRlZmdo"},                            // 9 bytes: none
      {"abcd", "efghi", "YWJjZDplZmdoaQ=="},                       // 10 bytes
      {"abcd", "efghij", "YWJjZDplZmdoaWo="},                      // 11 bytes: one "="
      {"\xff\xfe", "\x80", "//46gA=="},                            // high bytes use + and /
  };
  for (const Row& row : rows) {
    char token[DYNDNS_TOKEN_SIZE];
    size_t n = basic_credentials(token, sizeof token, row.user, row.password);
    EXPECT_STREQ(token, row.token) << row.user;
    EXPECT_EQ(n % 4, 0u);
  }
  char small[8];
  EXPECT_EQ(basic_credentials(small, sizeof small, "user", "password"), 0u);
  EXPECT_STREQ(small, "");
}

TEST(DynDnsText, BasicCredentialsCutTheJoinedTextAt2044Bytes) {
  std::string user(3000, 'u');
  char token[DYNDNS_TOKEN_SIZE];
  EXPECT_EQ(basic_credentials(token, sizeof token, user.c_str(), "pw"), 2044u / 3 * 4 + 4);
}

TEST(DynDnsText, PathSubstitutesTwoTextsAndKeepsEveryOtherPercent) {
  struct Row {
    const char* url;
    const char* path;
  } rows[] = {
      {"/nic?domain=%s&act=%s&w=on", "/nic?domain=me&act=act&w=on"},
      {"/u?h=%s&a=%s&x=%n%x%d%%", "/u?h=me&a=act&x=%n%x%d%%"},
      {"/%x/%s/%s/%s", "/%x/me/act/%s"},
      {"/only=%s", "/only=me"},
      {"/none%", "/none%"},
  };
  for (const Row& row : rows) {
    char path[256];
    ASSERT_TRUE(dyndns_build_path(path, sizeof path, row.url, "me", "act")) << row.url;
    EXPECT_STREQ(path, row.path);
  }
  char tiny[8];
  EXPECT_FALSE(dyndns_build_path(tiny, sizeof tiny, "/a=%s", "toolongvalue", "act"));
}

TEST(DynDnsText, ServerMayNameAPort) {
  struct Row {
    const char* server;
    bool ok;
    const char* host;
    uint16_t port;
  } rows[] = {
      {"members.example.net", true, "members.example.net", 80},
      {"127.0.0.1:8053", true, "127.0.0.1", 8053},
      {"dyn.example:65535", true, "dyn.example", 65535},
      {"dyn.example:0", false, "", 0},
      {"dyn.example:65536", false, "", 0},
      {"dyn.example:", false, "", 0},
      {"dyn.example:8o", false, "", 0},
      {":80", false, "", 0},
      {"", false, "", 0},
  };
  for (const Row& row : rows) {
    char host[65];
    uint16_t port = 0;
    EXPECT_EQ(net_server_address(row.server, DYNDNS_DEFAULT_PORT, host, sizeof host, &port), row.ok) << row.server;
    if (!row.ok) continue;
    EXPECT_STREQ(host, row.host);
    EXPECT_EQ(port, row.port);
  }
}

TEST(DynDnsText, RequestNamesHostAgentAndToken) {
  char request[1024];
  ASSERT_GT(dyndns_format_request(request, sizeof request, "/p?a=1", "dyn.example:8053", "dTpw"), 0u);
  EXPECT_STREQ(request,
               "GET /p?a=1 HTTP/1.0\r\nHost: dyn.example:8053\r\nPragma: no-cache\r\n"
               "Accept: text/html, text/plain, */*\r\nUser-Agent: Vesk/1.42\r\nAuthorization: Basic dTpw\r\n\r\n");
}

TEST(DynDnsText, AnswerHeaderThenBodyUntilTheMarker) {
  DynAnswer answer;
  EXPECT_EQ(dyndns_answer_line(&answer, "HTTP/1.0 200 OK\r\n"), DYN_HEADER_LINE);
  EXPECT_EQ(dyndns_answer_line(&answer, "X: MS3V STATUS:OK\r\n"), DYN_HEADER_LINE);  // not in the header
  EXPECT_EQ(dyndns_answer_line(&answer, "\r\n"), DYN_HEADER_DONE);
  EXPECT_EQ(dyndns_answer_line(&answer, "\r\n"), DYN_BODY_LINE);
  EXPECT_EQ(dyndns_answer_line(&answer, "<html>\r\n"), DYN_BODY_LINE);
  EXPECT_FALSE(answer.found);
  EXPECT_EQ(dyndns_answer_line(&answer, "<!-- MS3V STATUS:OK good -->\r\n"), DYN_MARKER);
  EXPECT_TRUE(answer.found);
  EXPECT_STREQ(answer.marker_line, "<!-- MS3V STATUS:OK good -->\r\n");
}

TEST(DynDnsText, ResultLines) {
  char out[512];
  dyndns_confirmed_text(out, sizeof out, "Tue Nov 14 22:13:20 2023\n", "me", ".example.net", true,
                        "<!-- MS3V STATUS:OK all fine --> more\r\n");
  EXPECT_STREQ(out, "Tue Nov 14 22:13:20 2023\n\nHOST me.example.net ACTIVATED\nSTATUS:OK all fine .");
  dyndns_confirmed_text(out, sizeof out, "T\n", "me", ".d", false, "--> MS3V STATUS:OK\r\n");
  EXPECT_STREQ(out, "T\n\nHOST me.d DEACTIVATED\nSTATUS:OK.");  // a "-->" before the marker stays
  dyndns_unconfirmed_text(out, sizeof out, "T\n", "me", ".d");
  EXPECT_STREQ(out, "T\n\nHOST me.d NOT UPDATED.");
}

TEST(DynDnsText, ListEntriesAreCutAtRunsOfLineEnds) {
  using V = std::vector<std::string>;
  EXPECT_EQ(dyndns_entries("a\r\nb"), (V{"a", "b"}));
  EXPECT_EQ(dyndns_entries("a\r\n\r\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(dyndns_entries("\r\n"), (V{""}));  // an empty line from the service shows as an empty entry
  EXPECT_EQ(dyndns_entries("send() fail\nreset"), (V{"send() fail", "reset"}));
  EXPECT_EQ(dyndns_entries(""), V{});
}

TEST(DynDnsText, CalendarTextIsTwentyFourCharactersAndALineFeed) {
  char text[64];
  dyndns_calendar_text(text, sizeof text, 1700000000);
  EXPECT_EQ(strlen(text), 25u) << text;
  EXPECT_EQ(text[24], '\n');
}

TEST(DynDnsLayout, ControlsFollowTheWindowsSize) {
  DynSizes sizes{{0, 6, 18, 16}, {60, 6, 270, 27}, {0, 40, 300, 60}, {0, 0, 105, 23}};
  DynLayout l = dyndns_layout(500, 220, sizes);
  EXPECT_EQ(l.help.x + l.help.w, 500 - 6);
  EXPECT_EQ(l.time.x, (500 - 270) / 2);
  EXPECT_EQ(l.list.x, 0);
  EXPECT_EQ(l.list.y, 40);
  EXPECT_EQ(l.list.w, 500);
  EXPECT_EQ(l.list.h, 120);
  EXPECT_EQ(l.update.x, 15);
  EXPECT_EQ(l.update.y, 220 - 53);
  EXPECT_EQ(l.deactivate.x + l.deactivate.w, 500 - 15);
  EXPECT_EQ(l.cancel.x, (500 - 105) / 2);
  EXPECT_EQ(l.line1.y, 220 - 24);
  EXPECT_EQ(l.line2.y, 220 - 21);
  EXPECT_EQ(l.status.y, 220 - 14);
  EXPECT_EQ(l.status.h, 12);
  EXPECT_EQ(dyndns_layout(100, 50, sizes).list.h, 0);
}

}  // namespace
