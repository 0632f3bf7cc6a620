// The kept-popnotes file: what one program end writes, the next start reads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core_temp_folder.h"
#include "notes/popnote_file.h"

namespace {

using Notes = std::vector<std::pair<std::string, std::string>>;

Notes parse(const std::string& contents, int* count = nullptr) {
  Notes notes;
  int n = note_keep_parse(contents,
                          [&](const std::string& title, const std::string& text) { notes.emplace_back(title, text); });
  if (count) *count = n;
  return notes;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

}  // namespace

TEST(KeptNotes, EntryLayout) {
  EXPECT_EQ(note_keep_entry("pat", "hi", 2), "2,pat\r\nhi\r\n");
  EXPECT_EQ(note_keep_entry("pat", "", 0), "0,pat\r\n\r\n");
  // A title cannot break the file into lines of its own.
  EXPECT_EQ(note_keep_entry("a\r\n1,b", "x", 1), "1,a  1,b\r\nx\r\n");
}

TEST(KeptNotes, SeveralNotesSurviveTheRoundTripByteForByte) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.path() + "/Vesk.vep";
  const Notes notes = {
      {"pat@pc7", "Date: Fri, 01 Mar 2024 13:05:06 +0100\r\n----\r\nhi"},
      {"joe@host+joe@example.com", "blank lines\r\n\r\n\r\nand\r\n5,looks like a header\r\n\r\n"},
      {"x", std::string("bytes \x01\x7f\xe9\xff tab\t quote\" percent %s %d") + "\n\r\n"},
      {"empty text", ""},
      {"", "a note without a title"},
  };
  for (const auto& n : notes)
    ASSERT_TRUE(note_keep_append(path.c_str(), n.first.c_str(), n.second.data(), n.second.size()));

  Notes back;
  int found = note_keep_restore(
      path.c_str(), [&](const std::string& title, const std::string& text) { back.emplace_back(title, text); });
  EXPECT_EQ(found, 5);
  EXPECT_EQ(back, notes);
  EXPECT_FALSE(exists(path)) << "the file is gone once read";
  // Read again: nothing left, nothing made.
  EXPECT_EQ(note_keep_restore(path.c_str(), nullptr), 0);
}

TEST(KeptNotes, NoPathNoFile) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE(note_keep_append("", "t", "x", 1));
  EXPECT_EQ(note_keep_restore("", nullptr), 0);
  EXPECT_EQ(note_keep_restore((folder.path() + "/missing.vep").c_str(), nullptr), 0);
  EXPECT_FALSE(note_keep_append((folder.path() + "/no/such/folder.vep").c_str(), "t", "x", 1));
}

TEST(KeptNotes, DamagedFileLosesNothingReadable) {
  std::string contents =
      "\r\n"              // blank lines are skipped
      "garbage line\r\n"  // so is anything that is no header
      "2,first\r\nhi\r\n"
      "99999,too long to be a note\r\n"  // a length no note has is no header...
      "-3,negative\r\n"
      "abc,not a number\r\n"
      "3,second\r\nyes\r\n"    // ...and the notes after it are found
      "4,lf only\nab\r\n\r\n"  // a header that lost its CR
      "50,cut short\r\nthe file ends here";
  int count = 0;
  Notes notes = parse(contents, &count);
  const Notes expected = {
      {"first", "hi"},
      {"second", "yes"},
      {"lf only", "ab\r\n"},
      {"cut short", "the file ends here"},
  };
  EXPECT_EQ(notes, expected);
  EXPECT_EQ(count, 4);
}

TEST(KeptNotes, OverlongLinesAreSkippedInPieces) {
  // A line longer than a line read is no header, nor is any piece of it.
  std::string contents = std::string(NOTE_LINE_LIMIT + 10, 'z') + "\r\n1,after\r\nq\r\n";
  EXPECT_EQ(parse(contents), (Notes{{"after", "q"}}));
  // A text longer than a line read is read by its length, not by lines.
  std::string text(NOTE_LINE_LIMIT, 'y');
  text[100] = '\n';
  EXPECT_EQ(parse(note_keep_entry("big", text.data(), text.size())), (Notes{{"big", text}}));
}

TEST(KeptNotes, AppendingAddsToWhatIsThere) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.path() + "/k.vep";
  TempFolder::write(path, "1,old\r\no\r\n");
  ASSERT_TRUE(note_keep_append(path.c_str(), "new", "n", 1));
  EXPECT_EQ(slurp(path), "1,old\r\no\r\n1,new\r\nn\r\n");
}
