// The web server's answers: the error and redirect pages and the 200 header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// Texts of the answers other than 200.
extern const char* const HTTP_400;
extern const char* const HTTP_501;
extern const char* const HTTP_302;
extern const char* const HTTP_500;
extern const char* const HTTP_304;
extern const char* const HTTP_404;
extern const char* const HTTP_503;

// Formats an answer other than 200 at `now`: status line, date, server,
// Location (for 302, when `location` is given), then the small HTML page
// unless `with_body` is false (304 and every answer to HEAD carry the header
// only). Returns the length, 0 when it did not fit.
size_t http_format_error(char* buffer, size_t capacity, const char* status, const char* text, const char* location,
                         bool with_body, time_t now);

// The text of an answer by its status: "unchanged." for 304, the redirect
// sentence with the target for 302 (written into `scratch`), and so on.
const char* http_error_text(const char* status, const char* location, char* scratch, size_t capacity);

// Formats the 200 header for a file of `size` bytes modified at `modified`.
size_t http_format_ok_header(char* buffer, size_t capacity, const char* content_type, unsigned long long size,
                             time_t modified, time_t now);

// Formats and sends one error answer, the first send on the connection, before
// the deadline (steady ms).
// 1 sent, 0 failed.
int http_send_error(int32_t sock, const char* status, const char* location, bool with_body, long long deadline_ms);
