// The web server's reading of requests and its answers' texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/settings.h"
#include "web/http_parse.h"
#include "web/http_reply.h"

namespace {

class HttpParse : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names are set after the defaults, so these three are in force whatever
    // settings_defaults() puts there.
    settings_defaults();
    snprintf(HttpFil, sizeof HttpFil, "%s", "page.htm");
    snprintf(HttpPic, sizeof HttpPic, "%s", "me.gif");
    snprintf(HttpZip, sizeof HttpZip, "%s", "all.zip");
  }
};

// Case is ignored and leading dots are skipped, so "..gif" gives type 2. An extension outside the
// table, "tar.gz" as a whole among them, falls back to type 0 and the page file.
TEST_F(HttpParse, ExtensionTablePicksTheFileAndTheType) {
  struct Row {
    const char* extension;
    int type;
    const char* file;
  } rows[] = {
      {"", 0, HttpFil},       {"htm", 0, HttpFil},   {"HTML", 0, HttpFil}, {"whatever", 0, HttpFil},
      {"tar.gz", 0, HttpFil}, {"txt", 1, HttpFil},   {"Text", 1, HttpFil}, {"gif", 2, HttpPic},
      {"JPG", 3, HttpPic},    {"jpeg", 3, HttpPic},  {"jpe", 3, HttpPic},  {"jfif", 3, HttpPic},
      {"pjpeg", 3, HttpPic},  {"pjp", 3, HttpPic},   {"exe", 4, HttpZip},  {"bin", 4, HttpZip},
      {"zip", 5, HttpZip},    {"Z", 6, HttpZip},     {"gz", 7, HttpZip},   {"gtar", 8, HttpZip},
      {"tar", 9, HttpZip},    {"..gif", 2, HttpPic}, {".zip", 5, HttpZip},
  };
  for (const Row& row : rows) {
    const char* file = nullptr;
    EXPECT_EQ(http_pick_file(row.extension, &file), row.type) << row.extension;
    // Compares addresses, not texts: http_pick_file() must hand back the setting's own buffer.
    EXPECT_EQ(file, row.file) << row.extension;
  }
  EXPECT_STREQ(http_content_type(0), "text/html");
  EXPECT_STREQ(http_content_type(5), "application/x-zip-compressed");
  // A number that stands for no type gives HTML rather than a null pointer.
  EXPECT_STREQ(http_content_type(99), "text/html");
}

TEST_F(HttpParse, TheFilesOwnExtensionGivesTheContentType) {
  EXPECT_STREQ(http_content_type(http_file_type("me.gif")), "image/gif");
  EXPECT_STREQ(http_content_type(http_file_type("C:\\web\\photo.JPEG")), "image/jpeg");
  // For a file's name the last dot counts, so this is gzip, while the request extension "tar.gz"
  // above matches no row of the table.
  EXPECT_STREQ(http_content_type(http_file_type("archive.tar.gz")), "application/x-gzip");
  EXPECT_STREQ(http_content_type(http_file_type("README")), "text/html");
}

TEST_F(HttpParse, RequestLineCheck) {
  struct Row {
    const char* request;
    bool ok;
  } rows[] = {
      {"GET / HTTP/1.0\r\n\r\n", true},
      {"get /photo.JPG HTTP/1.1\r\nHost: x\r\n\r\n", true},
      {"GET / HTTP/.\r\n", true},  // digits may be missing on either side
      {"GET / HTTP/12.34\r\n", true},
      {"GET / HTTP/1.0\n\n", false},            // bare LF
      {"GET / HTTP/1.0\nX: y\r\n\r\n", false},  // bare LF before the first CR
      {"GET /\r\n\r\n", false},                 // no version
      {"GET / HTTP/10\r\n", false},
      {"GET / HTTP/1.0 \r\n", false},
      {"GET / http/1.0\r\n", false},
      {"GET / HTTP/1.0\r", false},
      {"GET / HTTP/1.0", false},
      {"HTTP/1.0\r\n", false},
      {"", false},
  };
  // The line must end in HTTP/, digits, a dot, digits and then CR LF at once, with the capitals as
  // written. So "HTTP/10" fails for its missing dot and "HTTP/1.0 " for the blank before the CR,
  // while a lower-case method passes.
  for (const Row& row : rows) EXPECT_EQ(http_request_line_ok(row.request), row.ok) << row.request;
}

// Status 0 means that parsing found nothing to refuse. A method that is known but not supported
// gives 501, and a word that is not known, PUT and GETX included, gives 400. A bad request line
// also gives 400 and leaves the method unknown, even when it starts with GET.
TEST_F(HttpParse, MethodsAndTheirAnswers) {
  struct Row {
    const char* request;
    int status;
    HttpMethod method;
  } rows[] = {
      {"GET / HTTP/1.0\r\n\r\n", 0, HTTP_METHOD_GET},           {"head / HTTP/1.0\r\n\r\n", 0, HTTP_METHOD_HEAD},
      {"POST / HTTP/1.0\r\n\r\n", 501, HTTP_METHOD_OTHER},      {"Link / HTTP/1.0\r\n\r\n", 501, HTTP_METHOD_OTHER},
      {"UNLINK / HTTP/1.0\r\n\r\n", 501, HTTP_METHOD_OTHER},    {"TRACE / HTTP/1.0\r\n\r\n", 501, HTTP_METHOD_OTHER},
      {"DELETE / HTTP/1.0\r\n\r\n", 501, HTTP_METHOD_OTHER},    {"OPTIONS * HTTP/1.0\r\n\r\n", 501, HTTP_METHOD_OTHER},
      {"CONNECT a:1 HTTP/1.0\r\n\r\n", 501, HTTP_METHOD_OTHER}, {"PUT / HTTP/1.0\r\n\r\n", 400, HTTP_METHOD_UNKNOWN},
      {"GETX / HTTP/1.0\r\n\r\n", 400, HTTP_METHOD_UNKNOWN},    {"GET / HTTP/1.0\n\n", 400, HTTP_METHOD_UNKNOWN},
  };
  for (const Row& row : rows) {
    HttpRequestInfo info;
    http_parse_request(row.request, &info);
    EXPECT_EQ(info.status, row.status) << row.request;
    EXPECT_EQ(info.method, row.method) << row.request;
  }
}

// The extension starts after the path's first dot, not its last, so "/x.tar.gz" gives "tar.gz" and
// a dot in a folder name gives "v2/page". Quotes let a path hold blanks. An extension that is too
// long is reported by the flag and left empty, not cut.
TEST_F(HttpParse, ExtensionOfThePath) {
  struct Row {
    const char* request;
    const char* extension;
    bool too_long;
  } rows[] = {
      {"GET / HTTP/1.0\r\n\r\n", "", false},
      {"GET /photo.JPG HTTP/1.1\r\n\r\n", "JPG", false},
      {"GET /x.tar.gz HTTP/1.0\r\n\r\n", "tar.gz", false},
      {"GET /dir.v2/page HTTP/1.0\r\n\r\n", "v2/page", false},
      {"HEAD /a.zip HTTP/1.0\r\n\r\n", "zip", false},
      {"GET \"/my file.gif\" HTTP/1.0\r\n\r\n", "gif", false},
      {"GET \"/no dot\" HTTP/1.0\r\n\r\n", "", false},
      {"GET /a.averyveryverylongextension HTTP/1.0\r\n\r\n", "", true},
  };
  for (const Row& row : rows) {
    HttpRequestInfo info;
    http_parse_request(row.request, &info);
    EXPECT_STREQ(info.extension, row.extension) << row.request;
    EXPECT_EQ(info.extension_too_long, row.too_long) << row.request;
  }
}

TEST_F(HttpParse, IfModifiedSinceInBothFormsOnly) {
  const time_t modified = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT
  char date[64];
  ASSERT_GT(http_format_gmt(date, sizeof date, modified, 0), 0u);
  EXPECT_STREQ(date, "Tue, 14 Nov 2023 22:13:20 GMT");
  // The last argument picks the form: 0 for the short weekday and four-digit year, 1 for the full
  // weekday and two-digit year.
  ASSERT_GT(http_format_gmt(date, sizeof date, modified, 1), 0u);
  EXPECT_STREQ(date, "Tuesday, 14-Nov-23 22:13:20 GMT");

  struct Row {
    const char* value;
    bool not_modified;
  } rows[] = {
      {"Tue, 14 Nov 2023 22:13:20 GMT", true},
      {"tue, 14 nov 2023 22:13:20 gmt; length=12", true},
      {"Tuesday, 14-Nov-23 22:13:20 GMT", true},
      {"Tue, 14 Nov 2023 22:13:21 GMT", false},
      {"Wed, 15 Nov 2023 22:13:20 GMT", false},
      {"Tue, 14 Nov 2023 22:13:20", false},
      {"", false},
  };
  // The dates are compared for equality, not order: a date one second later already counts as
  // modified. Case and a "; length" tail do not matter, but GMT must be there.
  for (const Row& row : rows) EXPECT_EQ(http_not_modified(row.value, modified), row.not_modified) << row.value;
  EXPECT_FALSE(http_not_modified(nullptr, modified));

  HttpRequestInfo info;
  http_parse_request("GET / HTTP/1.0\r\nHost: a\r\nIf-Modified-Since: Tue, 14 Nov 2023 22:13:20 GMT\r\n\r\n", &info);
  ASSERT_NE(info.if_modified, nullptr);
  EXPECT_TRUE(http_not_modified(info.if_modified, modified));
  // The header's name is matched exactly, and only after the request line.
  http_parse_request("GET /If-Modified-Since: HTTP/1.0\r\nif-modified-since: x\r\n\r\n", &info);
  // info still held a date from the call above, so the parser must clear the field when it finds
  // no such header.
  EXPECT_EQ(info.if_modified, nullptr);
}

TEST_F(HttpParse, HeaderEndsAtItsEmptyLine) {
  struct Row {
    const char* data;
    size_t end;
  } rows[] = {
      {"GET / HTTP/1.0\r\n\r\n", 18}, {"GET / HTTP/1.0\n\n", 16},          {"GET / HTTP/1.0\r\nA: b\r\n\r\nbody", 24},
      {"GET / HTTP/1.0\r\n", 0},      {"GET / HTTP/1.0\r\nA: b\r\n\r", 0}, {"", 0},
  };
  // The result counts the bytes up to and including the empty line: 14 for the request line plus
  // CR LF CR LF make 18. A body is not counted, and 0 means that more data is needed. Bare line
  // feeds end a header here too, although http_parse_request() then gives such a request status
  // 400.
  for (const Row& row : rows) EXPECT_EQ(http_header_end(row.data, strlen(row.data)), row.end) << row.data;
  EXPECT_TRUE(http_first_line_complete("GET /\n", 6));
  // A CR alone does not complete the line; its LF may still be on the way.
  EXPECT_FALSE(http_first_line_complete("GET / HTTP/1.0\r", 15));
}

TEST(HttpReply, ErrorAnswersWithAndWithoutBody) {
  const time_t now = 1700000000;
  char scratch[256];
  char out[1024];
  size_t n = http_format_error(out, sizeof out, HTTP_404, http_error_text(HTTP_404, nullptr, scratch, sizeof scratch),
                               nullptr, true, now);
  EXPECT_EQ(std::string(out, n),
            "HTTP/1.0 404 Not found\r\nDate: Tue, 14 Nov 2023 22:13:20 GMT\r\nServer: Vesk/1.42\r\n"
            "Connection: close\r\nContent-Type: text/html\r\n\r\n<HEAD><TITLE>404 Not found</TITLE></HEAD>\n"
            "<BODY><H1>404 Not found</H1>\nThe requested URL was not found on this server.<P>\n</BODY>\n");

  const char* url = "http://example.org/";
  // The false leaves out the body but not the empty line that ends the header, and the address
  // passed in adds the Location line.
  n = http_format_error(out, sizeof out, HTTP_302, http_error_text(HTTP_302, url, scratch, sizeof scratch), url, false,
                        now);
  EXPECT_EQ(std::string(out, n),
            "HTTP/1.0 302 Moved Temporarily\r\nDate: Tue, 14 Nov 2023 22:13:20 GMT\r\nServer: Vesk/1.42\r\n"
            "Location: http://example.org/\r\nConnection: close\r\nContent-Type: text/html\r\n\r\n");
  EXPECT_STREQ(http_error_text(HTTP_302, url, scratch, sizeof scratch),
               "The requested page is temporarily located at<br>http://example.org/<p>");
  EXPECT_STREQ(http_error_text(HTTP_304, nullptr, scratch, sizeof scratch), "unchanged.");
  EXPECT_EQ(http_format_error(out, 40, HTTP_400, "x", nullptr, true, now), 0u);  // does not fit: nothing
}

TEST(HttpReply, OkHeader) {
  char out[512];
  // The modification time comes before the current time. Expires is the current time plus 60
  // seconds: 22:15:00 becomes 22:16:00.
  size_t n = http_format_ok_header(out, sizeof out, "image/gif", 1234, 1700000000, 1700000100);
  EXPECT_EQ(std::string(out, n),
            "HTTP/1.0 200 OK\r\nDate: Tue, 14 Nov 2023 22:15:00 GMT\r\nServer: Vesk/1.42\r\nConnection: close\r\n"
            "Content-Type: image/gif\r\nContent-Length: 1234\r\nLast-Modified: Tue, 14 Nov 2023 22:13:20 GMT\r\n"
            "Expires: Tue, 14 Nov 2023 22:16:00 GMT\r\n\r\n");
}

}  // namespace
