// Quoting a popnote's text, the reply target, the saved note's file and the
// block a received note starts with.
#include <gtest/gtest.h>

#include <string>

#include "notes/popnote_quote.h"
#include "notes/popnote_received.h"
#include "notes/popnote_reply.h"

namespace {

// Folds the result and the output into one string, so that a table row can expect a refusal. Had a
// call succeeded without writing, "untouched" would show up in the failure.
std::string quoted(int kind, const std::string& text) {
  std::string out = "untouched";
  if (!note_quote_text(kind, text, &out)) return "(nothing)";
  return out;
}

}  // namespace

// NOTE_KILL_INDENT removes the lines at the deepest quote level in the text, not every quoted
// line. With depths 1, 3, 4, 3 only the depth-4 line goes; with 1, 3, 3, 0 both depth-3 lines go.
// A deepest level of one removes nothing.
TEST(NoteQuote, Table) {
  struct Case {
    int kind;
    const char* text;
    const char* expected;  // "(nothing)" when the text stays as it is
  } cases[] = {
      {NOTE_INDENT, "a\nb", ">a\n>b"},
      {NOTE_INDENT, "a\nb\n", ">a\n>b\n"},  // a final line feed gets no ">" after it
      {NOTE_INDENT, "a\r\n\r\nb\r\n", ">a\r\n>\r\n>b\r\n"},
      {NOTE_INDENT, ">a\r\nb", ">>a\r\n>b"},
      {NOTE_INDENT, "", "(nothing)"},
      {NOTE_UNINDENT, ">>a\r\n>b\r\nc", ">a\r\nb\r\nc"},
      {NOTE_UNINDENT, "a>b\r\n x>", "(nothing)"},  // only a ">" that starts a line goes
      {NOTE_UNINDENT, "\n>", "\n"},
      {NOTE_KILL_INDENT, ">a\n>>>b\n>>>c\nd", ">a\nd"},
      {NOTE_KILL_INDENT, ">a\r\n>>>b\r\n>>>>c\r\n>>>d", ">a\r\n>>>b\r\n>>>d"},
      {NOTE_KILL_INDENT, "x\n>>>>y", "x\n"},         // a last line without its line feed goes too
      {NOTE_KILL_INDENT, ">a\n>b\nc", "(nothing)"},  // nothing is quoted twice
      {NOTE_KILL_INDENT, "", "(nothing)"},
      {7, "a", "(nothing)"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.kind, c.text), c.expected) << c.kind << " on [" << c.text << "]";
}

TEST(NoteQuote, IndentRefusesWhatWouldNotFitTheNote) {
  // 32,766 is the most that line count plus length may reach.
  std::string fits(32766 - 3, 'x');
  // Two line feeds inside 32,763 characters make three lines, and 32,763 + 3 = 32,766 is just
  // accepted. The extra "y" below brings the sum to 32,767, which is refused.
  fits[10] = '\n';
  fits[20] = '\n';  // three lines
  std::string out;
  ASSERT_TRUE(note_quote_text(NOTE_INDENT, fits, &out));
  EXPECT_EQ(out.size(), fits.size() + 3);
  EXPECT_LE(out.size(), NOTE_TEXT_LIMIT);

  std::string too_long = fits + "y";
  // A refusal must leave the caller's string as it was, so it is given a known value first.
  out = "kept";
  EXPECT_FALSE(note_quote_text(NOTE_INDENT, too_long, &out));
  EXPECT_EQ(out, "kept");
}

TEST(NoteQuote, CaretLineSurvivesIndentAndUnindent) {
  std::string text = "one\r\ntwo\r\nthree";
  size_t caret = text.find("wo");  // inside the second line
  size_t line = note_line_of(text, caret);
  EXPECT_EQ(line, 1u);
  std::string out;
  ASSERT_TRUE(note_quote_text(NOTE_INDENT, text, &out));
  EXPECT_EQ(out.substr(note_line_start(out, line)), ">two\r\n>three");
  ASSERT_TRUE(note_quote_text(NOTE_UNINDENT, out, &text));
  EXPECT_EQ(text.substr(note_line_start(text, line)), "two\r\nthree");
  EXPECT_EQ(note_line_start(text, 0), 0u);
  // The text has only three lines; a line number past the last gives the end of the text.
  EXPECT_EQ(note_line_start(text, 9), text.size());
}

// The target is the first word after the dotted address and ends at the next blank. Blanks after
// the colon are optional and several before the word are allowed. A line that does not fit this
// form falls back to the title.
TEST(NoteReply, TargetFromAnXVeskLineElseTheTitle) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"X-Vesk: 10.1.2.3 pat+home", "pat+home"},
      {"X-Vesk: 10.1.2.3 pat+home and more", "pat+home"},
      {"X-Vesk:10.1.2.3  joe@pc7:5000", "joe@pc7:5000"},
      {"X-Vesk: 10.1.2 pat", "joe@pc7"},    // not a dotted address
      {"X-Vesk: 10.1.2.3", "joe@pc7"},      // no word after it
      {"x-vesk: 10.1.2.3 pat", "joe@pc7"},  // the tag as written
      {">X-Vesk: 10.1.2.3 pat", "joe@pc7"},
      {"", "joe@pc7"},
  };
  for (const auto& c : cases) {
    char target[280];
    size_t n = note_reply_target(c.line, "joe@pc7", target, sizeof target);
    EXPECT_STREQ(target, c.expected) << c.line;
    EXPECT_EQ(n, strlen(target));
  }
}

TEST(NoteReply, OnlyTheFirst252CharactersOfTheLineCount) {
  std::string line = "X-Vesk: 1.2.3.4 " + std::string(300, 'w');
  char target[280];
  note_reply_target(line.c_str(), "t", target, sizeof target);
  // The tag and address take 16 characters, so of the 252 that count 236 are left for the word,
  // although 300 were given and the buffer could hold 279.
  EXPECT_EQ(strlen(target), NOTE_REPLY_LINE - 16);
  char small[5];
  // A null line counts as one without a tag. The title is cut to four characters plus the
  // terminator, and the result is the length written, not the length wanted.
  EXPECT_EQ(note_reply_target(nullptr, "longer title", small, sizeof small), 4u);
  EXPECT_STREQ(small, "long");
}

// Only the line passed in decides the target. The second row's text also holds an X-Vesk line, yet
// "see you" is the line given, so the title is used.
TEST(NoteReply, RequestCarriesKindTargetAndTheWholeText) {
  const char* text = "Date: x\r\n-------\r\nX-Vesk: 10.1.2.3 pat+home\r\nsee you";
  struct Case {
    int kind;
    const char* line;
    const char* target;
  } cases[] = {
      {0, "X-Vesk: 10.1.2.3 pat+home", "pat+home"},
      {3, "see you", "joe@pc7"},
  };
  for (const auto& c : cases) {
    CallRequest* request = note_reply_request(c.kind, c.line, "joe@pc7", text);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->kind, c.kind);
    EXPECT_STREQ(request->target, c.target);
    EXPECT_STREQ(request->text, text);
    call_request_free(request);
  }
}

TEST(NoteSave, ProposedFileNameAndFolder) {
  struct Case {
    const char* messages_file;
    const char* title;
    const char* expected;
  } cases[] = {
      {"C:\\TMP\\Vesk.vem", "joe@pc7", "C:\\TMP\\note_joe@pc7.txt"},
      {"D:\\data\\mail\\Vesk.vem", "pat@host:5000", "D:\\data\\mail\\note_pat@host.txt"},
      {"D:\\data\\Vesk.vem", "pc7+pat@example.com", "D:\\data\\note_pc7.txt"},
      {"Vesk.vem", "joe", "C:\\TMP\\note_joe.txt"},
      {"C:\\x\\m.vem", "..\\..\\evil@h", "C:\\x\\note_.._.._evil@h.txt"},
      {"C:\\x\\m.vem", "a/b*c?d\"e<f>g|h\ti", "C:\\x\\note_a_b_c_d_e_f_g_h_i.txt"},
  };
  for (const auto& c : cases) {
    char path[300];
    ASSERT_TRUE(note_save_path(c.messages_file, c.title, path, sizeof path)) << c.title;
    EXPECT_STREQ(path, c.expected);
  }
  char tiny[10];
  EXPECT_FALSE(note_save_path("C:\\TMP\\Vesk.vem", "joe", tiny, sizeof tiny));
  EXPECT_STREQ(tiny, "");
}

TEST(NoteReceived, DateLineThenAsManyDashesThenTheText) {
  const char* date = "Date: Fri, 01 Mar 2024 13:05:06 +0100";
  std::string block = note_date_block(date);
  EXPECT_EQ(block, std::string(date) + "\r\n" + std::string(strlen(date), '-') + "\r\n");
  // Without a date the block is one line break, with no second line for the dashes.
  EXPECT_EQ(note_date_block(""), "\r\n");
  EXPECT_EQ(note_date_block(nullptr), "\r\n");
}
