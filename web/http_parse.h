// Reading a web request: the request line, the method, the path's extension,
// the file it picks and the If-Modified-Since match. Pure text work, so it is
// tested and fuzzed without a network.
#pragma once
#include <cstddef>
#include <ctime>

// The request header is read up to its empty line into a buffer this large
// (the terminating NUL included); a header that does not fit is refused.
constexpr int HTTP_HEADER_SIZE = 8192;

// Content-Type indexes of the extension table.
constexpr int HTTP_TYPE_COUNT = 10;

enum HttpMethod {
  HTTP_METHOD_GET = 0,
  HTTP_METHOD_HEAD = 1,
  HTTP_METHOD_OTHER = 2,    // known, not served: 501
  HTTP_METHOD_UNKNOWN = 3,  // 400
};

// What the handler needs to know of one request.
struct HttpRequestInfo {
  int status;               // 0 to serve it, else 400 or 501
  HttpMethod method;        // set whenever the request line is sound
  char extension[16];       // the path's extension as requested ("" for none)
  bool extension_too_long;  // longer than any in the table: the page is sent
  const char* if_modified;  // the If-Modified-Since value inside the buffer, or nullptr
};

// The extension table: the type index of an extension (case and leading dots
// ignored; anything not listed is 0) and, when `file` is given, the file
// setting that serves it (HttpFil, HttpPic or HttpZip).
int http_pick_file(const char* extension, const char** file);

// The Content-Type of a type index ("text/html" for anything out of range).
const char* http_content_type(int type_index);

// The type index of a file by its own extension (the text after its last
// dot); a name without a dot is 0.
int http_file_type(const char* file_name);

// True when the request line (up to the buffer's first CR) ends with a
// blank, "HTTP/", digits, ".", digits and CR LF, and no bare LF comes first.
bool http_request_line_ok(const char* buffer);

// The method at the start of the buffer, ignoring case; `path` (optional)
// gets where the path begins.
HttpMethod http_method(const char* buffer, const char** path);

// Parses a NUL-terminated request header.
void http_parse_request(const char* buffer, HttpRequestInfo* info);

// Where the header block ends (just past its empty line, CR LF CR LF or
// LF LF), or 0 when it has not arrived completely yet.
size_t http_header_end(const char* data, size_t length);

// True once the request line has arrived (a line feed is in the data).
bool http_first_line_complete(const char* data, size_t length);

// The two date forms of If-Modified-Since, English names, always GMT:
// 0 "%a, %d %b %Y %H:%M:%S GMT" (also Last-Modified), 1 "%A, %d-%b-%y %H:%M:%S GMT".
// Returns the length written, 0 when the time cannot be broken down.
size_t http_format_gmt(char* buffer, size_t capacity, time_t when, int form);

// True when an If-Modified-Since value names exactly `modified` in either form
// (compared without regard to case over the formatted text's length).
bool http_not_modified(const char* value, time_t modified);
