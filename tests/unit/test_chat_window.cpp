// The chat window's computable rules: layout clamps, cascading, captions,
// call time, proposed file names, colours and stored character formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calls/net.h"
#include "chat/chat_window_format.h"
#include "chat/chat_window_layout.h"
#include "chat/chat_window_texts.h"

namespace {

// Calls the chat window's rules as plain functions on numbers, strings and hand-filled records, so
// no window, socket or fixture is needed. The text functions write into a buffer of the caller's
// and take its size. chat_layout also writes back through its split pointer, which holds the
// divider's offset from the middle and comes back clamped. The expected values are worked out by
// hand, so a changed constant or rounding shows up as a plain number.
TEST(ChatLayout, PanesShareTheHeightAboveTheStatusLine) {
  int split = 0;
  ChatLayout l = chat_layout(400, 314, &split);  // half = 150
  EXPECT_EQ(split, 0);
  EXPECT_EQ(l.local.y, 0);
  EXPECT_EQ(l.local.height, 150);
  EXPECT_EQ(l.remote.y, 153);
  EXPECT_EQ(l.remote.height, 147);
  EXPECT_EQ(l.status.y, 300);
  EXPECT_EQ(l.status.height, 14);
  for (const ChatPaneRect& r : {l.local, l.remote, l.status}) {
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.width, 400);
  }
}

// Of 314 pixels the status line takes 14, leaving 300 with a middle of 150. A split of -147 makes
// the local pane 150 - 147 = 3 high; 144 makes it 294, and with the 3 pixel divider the remote
// pane gets the last 3.
TEST(ChatLayout, DividerStopsThreePixelsFromEitherEnd) {
  struct Case {
    int split;
    int expected;
  } cases[] = {
      {-1000, 3 - 150},  // dragged to the very top: the local pane is 3 pixels high
      {-147, -147},      // exactly at the top limit stays
      {1000, 150 - 6},   // to the bottom: the remote pane is 3 pixels high
      {144, 144},       {20, 20},
  };
  for (const Case& c : cases) {
    int split = c.split;
    ChatLayout l = chat_layout(300, 314, &split);
    EXPECT_EQ(split, c.expected) << c.split;
    EXPECT_GE(l.local.height, 3) << c.split;
    EXPECT_GE(l.remote.height, 3) << c.split;
    // Whatever the split, both panes and the divider fill the height above the status line
    // exactly, with no gap or overlap.
    EXPECT_EQ(l.local.height + CHAT_DIVIDER + l.remote.height, 300) << c.split;
  }
  int top = -1000;
  EXPECT_EQ(chat_layout(300, 314, &top).local.height, 3);
  int bottom = 1000;
  EXPECT_EQ(chat_layout(300, 314, &bottom).remote.height, 3);
}

TEST(ChatLayout, DraggingAddsTheVerticalMovesAndIgnoresOutsideOnes) {
  // The new split is the old one plus the move: 10 + (130 - 100) = 40.
  EXPECT_EQ(chat_drag_split(10, 100, 130), 40);
  EXPECT_EQ(chat_drag_split(10, 100, 90), 0);
  EXPECT_EQ(chat_drag_split(10, 100, 100), 10);
  // Read as a signed 16-bit number 0xFFF0 is -16, so the move is dropped and the split stays at
  // 10.
  EXPECT_EQ(chat_drag_split(10, 100, 0xFFF0), 10);  // above the window: a negative position
}

TEST(ChatLayout, ConcurrentWindowsCascadeByOneCaptionEach) {
  EXPECT_EQ(chat_cascade_offset(1, 18, 1), 0);
  // The step is the sum of the first two arguments, 1 + 18 = 19, times the number of windows
  // before this one; the first therefore gets 0.
  EXPECT_EQ(chat_cascade_offset(1, 18, 2), 19);
  EXPECT_EQ(chat_cascade_offset(1, 18, 3), 38);
}

CallRecord record_for(const char* call, uint32_t opts) {
  CallRecord r;
  call_record_init(&r);
  snprintf(r.call, sizeof r.call, "%s", call);
  r.opts = opts;
  const uint8_t address[4] = {127, 0, 0, 1};
  memcpy(&r.addr.address, address, 4);
  return r;
}

TEST(ChatCaption, ArrowsTellWhoCalled) {
  char text[400];
  CallRecord in = record_for("joe@pc", CF_INCOMING | CF_PRIVACY);
  chat_caption(&in, text, sizeof text);
  EXPECT_STREQ(text, "<<< joe@pc (127.0.0.1)");
  CallRecord out = record_for("pat+hello", CF_PRIVACY);
  chat_caption(&out, text, sizeof text);
  EXPECT_STREQ(text, ">>> pat+hello (127.0.0.1)");
}

TEST(ChatCaption, DisconnectedPrefixOnceAndBounded) {
  char text[256];
  chat_disconnected_caption("<<< joe (1.2.3.4)", text, sizeof text);
  EXPECT_STREQ(text, "Disconnected <<< joe (1.2.3.4)");
  char again[256];
  // Feeding a finished caption back in must change nothing, so a second disconnect cannot stack
  // the prefix.
  chat_disconnected_caption(text, again, sizeof again);
  EXPECT_STREQ(again, text);
  std::string long_caption(300, 'x');
  chat_disconnected_caption(long_caption.c_str(), text, sizeof text);
  // An overlong caption is cut to CHAT_CAPTION_KEPT characters, and the prefix comes on top of
  // that.
  EXPECT_EQ(strlen(text), strlen("Disconnected ") + CHAT_CAPTION_KEPT);
}

// A time is given only when the flags agree: stopped and closed yields the stored duration,
// running and open yields now minus start, 1000065 - 1000000 = 65. The two mixed cases give 0
// seconds.
TEST(ChatCallTime, FourCasesWithTheirTexts) {
  struct Case {
    bool stopped;
    bool open;
    long seconds;
    const char* note;
  } cases[] = {
      {true, false, 3725, "Timer is stopped"},
      {false, false, 0, "Timer is innacurate"},
      {true, true, 0, "Timer is innacurate"},
      {false, true, 65, "Timer is active"},
  };
  for (const Case& c : cases) {
    const uint32_t opts = CF_PRIVACY | (c.stopped ? static_cast<uint32_t>(CF_TIMER_STOPPED) : 0u);
    // A stopped timer holds the duration; a running one the start.
    const int32_t time_field = c.stopped ? 3725 : 1000000;
    ChatCallTime t = chat_call_time(opts, c.open, time_field, 1000065);
    EXPECT_EQ(t.seconds, c.seconds) << c.note;
    EXPECT_STREQ(t.note, c.note);
  }
  char text[128];
  chat_call_time_text(ChatCallTime{3725, "Timer is stopped"}, text, sizeof text);
  // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds.
  EXPECT_STREQ(text, "\nTime for this call\n\n01:02:05\n\nTimer is stopped");
}

// The folder comes from the message file, or is C:\TMP when that has none. The call text is cut at
// '+' or ':', but '@' stays. Slashes and the other characters Windows forbids in names each turn
// into one underscore, so the dots in the last case cannot climb out of the folder.
TEST(ChatTranscript, ProposedNamesFollowTheCallText) {
  struct Case {
    const char* mesg_file;
    const char* call;
    bool local;
    const char* expected;
  } cases[] = {
      {"Z:\\data\\Vesk.vem", "pat+hello", true, "Z:\\data\\Local__pat.txt"},
      {"Z:\\data\\Vesk.vem", "pat:5000", false, "Z:\\data\\Remote_pat.txt"},
      {"Vesk.vem", "joe@pc", true, "C:\\TMP\\Local__joe@pc.txt"},
      {"", "", false, "C:\\TMP\\Remote_.txt"},
      // A caller's label names a file in that folder and nowhere else.
      {"C:\\m\\x.vem", "..\\..\\win/ini*?\"<>|", true, "C:\\m\\Local__.._.._win_ini______.txt"},
  };
  for (const Case& c : cases) {
    char name[300];
    chat_transcript_name(c.mesg_file, c.call, c.local, name, sizeof name);
    EXPECT_STREQ(name, c.expected) << c.call;
  }
}

TEST(ChatColours, DecimalSettingsWithDefaults) {
  EXPECT_EQ(chat_colour_setting("", CHAT_LOCAL_BACKGROUND), 128u);
  EXPECT_EQ(chat_colour_setting(nullptr, CHAT_REMOTE_BACKGROUND), 0xA00000u);
  EXPECT_EQ(chat_colour_setting("16711680", 0), 0xFF0000u);
  EXPECT_EQ(chat_colour_setting(" 255", 0), 255u);
  // Text that is no number and negative numbers both fall back to the default passed in, as do
  // empty and null settings above.
  EXPECT_EQ(chat_colour_setting("red", 7), 7u);
  EXPECT_EQ(chat_colour_setting("-5", 7), 7u);
}

TEST(ChatFormat, StoredFormatKeepsFaceSizeColourButNotStyles) {
  ChatCharFormat stored = chat_chosen_format(140, 0x00FF00, 1, 2, "Courier New", true, true, true, true);
  // The chosen size is in tenths of a point and the stored height in twips, twenty to the point:
  // 140 is 14 points, or 280 twips.
  EXPECT_EQ(stored.height, 280);
  EXPECT_EQ(stored.mask, CHAT_FMT_CHOOSER_MASK);
  EXPECT_EQ(stored.effects, CHAT_FMT_BOLD | CHAT_FMT_ITALIC | CHAT_FMT_UNDERLINE | CHAT_FMT_STRIKEOUT);
  ChatCharFormat back = chat_start_format(&stored, true);
  EXPECT_EQ(back.effects, 0xB8000030u);
  // The four styles sit in the lowest four bits, all set in stored.effects and all clear here.
  EXPECT_EQ(back.effects & back.mask & 0xF, 0u) << "no style survives";
  EXPECT_EQ(back.height, 280);
  EXPECT_EQ(back.colour, 0x00FF00u);
  EXPECT_STREQ(back.face, "Courier New");

  // With false the stored format is ignored: height and colour are the defaults, not the 280 and
  // green saved above.
  ChatCharFormat fresh = chat_start_format(&stored, false);
  EXPECT_EQ(fresh.height, 240);
  EXPECT_EQ(fresh.colour, 0xFFFFFFu);
  EXPECT_EQ(fresh.size, 60u);
  EXPECT_EQ(fresh.mask & (CHAT_FMT_SIZE | CHAT_FMT_COLOUR), CHAT_FMT_SIZE | CHAT_FMT_COLOUR);
  // 240 twips at 96 dots per inch are 240 * 96 / 1440 = 16 pixels; the minus sign asks Windows for
  // character height rather than cell height.
  EXPECT_EQ(chat_logical_height(240, 96), -16);
}

}  // namespace
