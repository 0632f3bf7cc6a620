// The signature that placing a call appends to messages and popnotes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "calls/mail_port.h"
#include "core/settings.h"
#include "tests/unit/test_net_loopback.h"

namespace {

// Runs signature_append on a buffer the way a call would hold its text: capacity characters plus
// one byte for the terminating zero, which the capacity does not count.
std::string with_signature(const std::string& text, int capacity, const char* signature_file) {
  snprintf(SignFil, sizeof SignFil, "%s", signature_file);
  std::string buffer(static_cast<size_t>(capacity) + 1, '\0');
  snprintf(&buffer[0], buffer.size(), "%s", text.c_str());
  signature_append(&buffer[0], capacity);
  // Copies up to the first zero; the padding behind the text would otherwise make every comparison
  // fail.
  return std::string(buffer.c_str());
}

}  // namespace

TEST(Signature, AppendRules) {
  settings_defaults();
  loopback::Scratch scratch;
  const std::string sig = scratch.file("sig.txt");
  FILE* f = fopen(sig.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("--\r\nbob\r\n", f);  // 9 bytes
  fclose(f);
  struct {
    const char* text;
    int capacity;
    const char* file;
    // A line break goes in front of the signature unless the text already ends with a line feed,
    // and an empty text gets one too. A signature that does not fit is left out whole, not cut.
    const char* want;
  } cases[] = {
      {"hi", 100, sig.c_str(), "hi\r\n--\r\nbob\r\n"},
      {"hi\n", 100, sig.c_str(), "hi\n--\r\nbob\r\n"},
      {"", 100, sig.c_str(), "\r\n--\r\nbob\r\n"},
      {"hi", 100, "", "hi"},                           // no signature file set
      {"hi", 100, "/nonexistent/sig.txt", "hi"},       // cannot be read
      {"hi", 13, sig.c_str(), "hi"},                   // 2 + 9 + 2 reaches the capacity
      {"hi", 14, sig.c_str(), "hi\r\n--\r\nbob\r\n"},  // just fits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_signature(c.text, c.capacity, c.file), c.want) << c.text << " / " << c.capacity;
  }
}
