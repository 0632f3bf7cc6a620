/*
 * Checks two encodings of text for settings values: backslash escapes for control characters and
 * backslashes, and a password scramble written as octal digits under a key mixed from a server and
 * a user name. Four small helpers wrap the C buffer calls so that the tests can compare
 * std::string values. Escaping and unescaping return a length, which the helpers use to trim their
 * buffer, while the scramble pair leaves a NUL-terminated string. Some tests encode and decode
 * again, others pin the exact stored form or the handling of malformed input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/settings_codec.h"

namespace {
// The returned length is compared with the position of the NUL on each call, so a wrong count
// shows up in whichever test uses this helper. The capacity includes the NUL.
std::string escaped(const std::string& text, int capacity = 4096) {
  std::string out(static_cast<size_t>(capacity), '\0');
  int n = settings_escape(text.c_str(), &out[0], capacity);
  EXPECT_EQ(static_cast<size_t>(n), strlen(out.c_str()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string unescaped(const std::string& value, int capacity = 4096) {
  std::string out(static_cast<size_t>(capacity), '\0');
  int n = settings_unescape(value.c_str(), &out[0], capacity);
  out.resize(static_cast<size_t>(n));
  return out;
}

// At three digits a character, 200 bytes hold 66 characters and the NUL; the longest password used
// here has 32.
std::string scrambled(const char* password, const char* server, const char* user) {
  char out[200];
  settings_scramble(password, server, user, out, sizeof out);
  return out;
}

std::string unscrambled(const char* value, const char* server, const char* user) {
  char out[64];
  settings_unscramble(value, server, user, out, sizeof out);
  return out;
}
}  // namespace

TEST(EscapedText, WritesEachSpecialByteAsItsTwoCharacters) {
  EXPECT_EQ(escaped("Hi\r\nC:\\TMP\\"), "Hi\\r\\nC:\\\\TMP\\\\");
  EXPECT_EQ(escaped("\a\t\n\v\f\r\\"), "\\a\\t\\n\\v\\f\\r\\\\");
  EXPECT_EQ(escaped("plain \"text\" = ok"), "plain \"text\" = ok");
}

TEST(EscapedText, ReadingFollowsTheRules) {
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"a\\nb", "a\nb"},  {"\\a\\f\\n\\r\\t\\v\\\\", "\a\f\n\r\t\v\\"},
      {"\\q", "q"},                            // unknown escape: the backslash goes
      {"x\\\"y", "x\"y"}, {"ends\\", "ends"},  // a backslash at the very end ends the text
      {"\\\\\\", "\\"},   {"no escapes", "no escapes"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(unescaped(c.value), c.text) << c.value;
}

TEST(EscapedText, EveryByteRoundTrips) {
  std::string all;
  // Starts at 1 because a zero byte would end the C string that the codec reads.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(unescaped(escaped(all)), all);
  // Holds a real backslash followed by "n" as well as real line ends; the round trip works only if
  // the backslash itself is doubled.
  const std::string reply = "Vesk: I can't chat\\now.\r\n\tBye\r\n";
  EXPECT_EQ(unescaped(escaped(reply)), reply);
}

TEST(EscapedText, OutputIsCutAtAWholeCharacter) {
  // Room for "ab" and the NUL only: the escape of "\n" does not fit in half.
  EXPECT_EQ(escaped("ab\ncd", 4), "ab");
  EXPECT_EQ(unescaped("abcdef", 4), "abc");
  // The capacity limits the decoded text, not the source: the three characters of "a\n" as stored
  // become two, which with the NUL fill the 3 bytes.
  EXPECT_EQ(unescaped("a\\nbcdef", 3), "a\n");
}

TEST(ScrambledText, RoundTripsUnderEveryNameCombination) {
  const char* passwords[] = {"secret", "x", "\xff\x80\x01 high bytes", "same same same same",
                             "12345678901234567890123456789012"};
  const char* names[][2] = {
      {"mail", "joe"}, {"", "joe"}, {"mail", ""}, {"", ""}, {"pop.example.net", "a.very.long.user"}};
  for (const char* pw : passwords)
    for (const auto& n : names) {
      std::string s = scrambled(pw, n[0], n[1]);
      SCOPED_TRACE(std::string(pw) + " / " + n[0] + " / " + n[1]);
      // Three octal digits are enough for any byte, since 255 is 377.
      EXPECT_EQ(s.size(), strlen(pw) * 3);
      EXPECT_TRUE(settings_is_scrambled(s.c_str()));
      EXPECT_EQ(s.find(pw), std::string::npos);
      EXPECT_EQ(unscrambled(s.c_str(), n[0], n[1]), pw);
    }
  EXPECT_EQ(scrambled("", "mail", "joe"), "");
}

TEST(ScrambledText, MixingByteXorsInServerAndUserAndRotatesPerByte) {
  // Changing the names changes the key by exactly the xor of the bytes.
  unsigned char a = settings_scramble_key("AB", "u");
  unsigned char b = settings_scramble_key("A", "u");
  EXPECT_EQ(a ^ b, 'B');
  // Xor does not depend on order, so the same letters rearranged give the same key.
  EXPECT_EQ(settings_scramble_key("AB", "u"), settings_scramble_key("BA", "u"));
  EXPECT_NE(settings_scramble_key("", "u"), settings_scramble_key("x", "u"));

  unsigned char m = settings_scramble_key("mail", "joe");
  char expect[16];
  // Each byte is written as three octal digits of byte ^ key; the key turns right by one bit.
  unsigned char m2 = static_cast<unsigned char>((m >> 1) | ((m & 1) << 7));
  // Equal letters differ in the output because the key turns between them. With a key of 0x01, the
  // first 'A' (0x41) gives 0x40, "100"; the key becomes 0x80 and the second gives 0xC1, "301".
  snprintf(expect, sizeof expect, "%03o%03o", 'A' ^ m, 'A' ^ m2);
  EXPECT_EQ(scrambled("AA", "mail", "joe"), expect);
}

TEST(ScrambledText, AnotherServerReadsDifferentBytesAndIncompleteGroupsAreIgnored) {
  std::string s = scrambled("secret", "mail", "joe");
  // The extra '2' (0x32) is xored into the key, so the first letter 's' (0x73) reads back as 0x41,
  // 'A'.
  std::string other = unscrambled(s.c_str(), "mail2", "joe");
  EXPECT_NE(other, "secret");
  EXPECT_EQ(unscrambled((s + "12").c_str(), "mail", "joe"), "secret");
  EXPECT_EQ(unscrambled("7", "mail", "joe"), "");
}

TEST(ScrambledText, RecognisesOnlyWholeGroupsOfOctalDigits) {
  struct Case {
    // The empty value counts as scrambled, matching an empty password, which scrambles to nothing.
    // "128" has the right length but 8 is not an octal digit.
    const char* value;
    bool scrambled;
  } cases[] = {
      {"", true},     {"123", true},     {"012345670", true}, {"12", false},   {"1234", false},
      {"128", false}, {"secret", false}, {"12a", false},      {"123 ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(settings_is_scrambled(c.value), c.scrambled) << c.value;
}
