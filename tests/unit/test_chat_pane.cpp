// Applying received or typed text to a chat pane.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calls/net.h"
#include "chat/chat_wire.h"
#include "chat/pane.h"
#include "chat/privacy.h"
#include "tests/fake/chat_fake.h"
#include "tests/fake/ui_fake.h"

namespace {

class ChatPaneApply : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_fake::reset();
    call_record_init(&record);
  }
  void apply(const std::string& text) { pane_apply(&window.remote, text.data(), static_cast<int>(text.size())); }
  CallRecord record;
  chat_fake::Window window{&record};
};

TEST_F(ChatPaneApply, BackspacesDeleteInThePieceOrInThePane) {
  struct Case {
    const char* before;
    std::string piece;
    const char* after;
  };
  const std::vector<Case> cases = {
      {"", "ab\bc", "ac"},
      {"hello", "\b\bx", "helx"},
      {"hello", "a\b\bx", "hellx"},  // the second backspace finds nothing left in the piece
      {"hi ", "abc\b\b", "hi a"},
      {"", "\b\b\bok", "ok"},  // nothing to delete in an empty pane
      {"line\r\n", "two\r\n", "line\r\ntwo\r\n"},
      {"x", " \b", "x"},  // what a handled privacy sequence leaves
  };
  for (const Case& c : cases) {
    window.remote.set_text(c.before);
    apply(c.piece);
    EXPECT_EQ(window.remote.text(), c.after) << "piece of " << c.piece.size() << " bytes on \"" << c.before << "\"";
  }
  EXPECT_EQ(ui_fake::count("chat_beep"), 0u);
}

// A peer pouring text in costs the pane's oldest text, never its bound; the
// newest text is always there in full.
TEST_F(ChatPaneApply, PaneKeepsTheNewestTextWithinItsLimit) {
  std::string poured;
  for (int i = 0; poured.size() < 3 * static_cast<size_t>(CHAT_PANE_LIMIT); ++i) {
    std::string piece = "line " + std::to_string(i) + "\r\n";
    poured += piece;
    apply(piece);
    ASSERT_LE(window.remote.text().size(), static_cast<size_t>(CHAT_PANE_LIMIT));
  }
  const std::string shown = window.remote.text();
  EXPECT_GE(shown.size(), static_cast<size_t>(CHAT_PANE_KEEP));
  EXPECT_EQ(poured.compare(poured.size() - shown.size(), shown.size(), shown), 0) << "the most recent text, in order";

  apply(std::string(4 * CHAT_PANE_LIMIT, 'z') + "end");  // one piece larger than the pane
  EXPECT_LE(window.remote.text().size(), static_cast<size_t>(CHAT_PANE_LIMIT));
  EXPECT_EQ(window.remote.text().substr(window.remote.text().size() - 4), "zend");
}

TEST_F(ChatPaneApply, ALoneFormFeedClearsAndOneInsideTextIsACharacter) {
  window.remote.set_text("old text");
  apply("\x0c");
  EXPECT_EQ(window.remote.text(), "");
  apply(
      "a\x0c"
      "b");
  EXPECT_EQ(window.remote.text(),
            "a\x0c"
            "b");
}

TEST_F(ChatPaneApply, BellsBeepOnceAndAreRemoved) {
  window.remote.set_text("x");
  apply("\x07q\x07\x07r");
  EXPECT_EQ(window.remote.text(), "xqr");
  EXPECT_EQ(ui_fake::count("chat_beep"), 1u);
  apply("\x07");
  EXPECT_EQ(window.remote.text(), "xqr");
  EXPECT_EQ(ui_fake::count("chat_beep"), 2u);
}

// The recording gets the text as applied, backspaces included but bells
// removed, and only while both directions are plain.
TEST_F(ChatPaneApply, RecordingKeepsPlainTextOnly) {
  char path[] = "/tmp/vesk-chat-record-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_NE(fd, -1);
  FILE* file = fdopen(fd, "ab");
  ASSERT_NE(file, nullptr);
  window.recording = file;

  apply("ab\bc\x07\r\n");
  pane_apply(&window.local, "me", 2);
  chat_set_level_in(&record, 2);
  apply("secret");
  chat_set_levels(&record, 0x01);
  pane_apply(&window.local, "hidden", 6);
  chat_set_levels(&record, 0);
  apply("\x0c");  // clearing is not text
  apply("end");

  std::string got;
  {
    FILE* in = fopen(path, "rb");  // readable at once: every piece is flushed
    ASSERT_NE(in, nullptr);
    char buf[256];
    size_t n = fread(buf, 1, sizeof buf, in);
    got.assign(buf, n);
    fclose(in);
  }
  fclose(file);
  remove(path);
  EXPECT_EQ(got, "ab\bc\r\nmeend");
}

}  // namespace
