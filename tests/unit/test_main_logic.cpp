// The main window's computed rules: caption, system menu, shutdown question,
// icon blink, minimize modes and system-command routing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/main_logic.h"

namespace {

// Checks the computed rules of the main window by passing plain values in and comparing the text,
// menu model, plan or action that comes out. Most tests are tables whose rows stand alone. The
// Blink tests differ: they hand one RefreshState from call to call, so each expected icon depends
// on the calls before it and their order matters. The helper here also checks that the length
// main_caption returns is the length of the text it wrote.
std::string caption(unsigned port, int calls, int received, int seen) {
  char buffer[MAIN_CAPTION_SIZE];
  int n = main_caption(buffer, sizeof buffer, port, calls, received, seen);
  EXPECT_EQ(n, static_cast<int>(std::string(buffer).size()));
  return buffer;
}

TEST(MainCaption, PortsAndCounters) {
  // Of the ports in this table only 54637 is left out of the caption; its neighbour 54636 is
  // printed, and so is 0. The second counter is received minus seen with a plus while that is
  // above zero, so 5 and 2 give +3, and otherwise the plain received count.
  struct Case {
    unsigned port;
    int calls, received, seen;
    const char* expected;
  } cases[] = {
      {54637, 0, 0, 0, "Vesk 0/0"},      {2000, 0, 0, 0, "Vesk:2000 0/0"},
      {5000, 0, 0, 0, "Vesk:5000 0/0"},  {0, 0, 0, 0, "Vesk:0 0/0"},
      {54637, 1, 5, 2, "Vesk 1/+3"},  // unread: plus and the unread count
      {54637, 1, 5, 5, "Vesk 1/5"},   // all seen: the total
      {2000, 1, 3, 0, "Vesk:2000 1/+3"}, {54636, 2, 1, 1, "Vesk:54636 2/1"},
      {54637, 0, 4, 7, "Vesk 0/4"},  // a stale seen count never shows a negative unread count
  };
  for (const auto& c : cases)
    EXPECT_EQ(caption(c.port, c.calls, c.received, c.seen), c.expected)
        << "port " << c.port << " calls " << c.calls << " received " << c.received << " seen " << c.seen;
}

TEST(MainCaption, ExtremeCountsFitTheTipField) {
  // The caption doubles as the 64-byte tray tip.
  std::string text = caption(65535, 2147483647, 2147483647, -2147483647);
  // Strictly less, because the terminating zero needs the 64th byte.
  EXPECT_LT(text.size(), 64u);
  // The unread count here would be 4294967294, more than a 32-bit int holds, so only the part up
  // to the plus sign is pinned. Calling rfind with position 0 matches at the very start or not at
  // all.
  EXPECT_EQ(text.rfind("Vesk:65535 2147483647/+", 0), 0u);
}

TEST(MainCaption, CutToTheBuffer) {
  char small[8];
  // Eight bytes hold seven characters and the terminator. The result is the length actually
  // stored, not the length the whole caption would have needed, which is what snprintf would
  // return.
  EXPECT_EQ(main_caption(small, sizeof small, 5000, 12, 0, 0), 7);
  EXPECT_STREQ(small, "Vesk:50");
  // A null buffer with size 0 is a valid call and yields length 0.
  EXPECT_EQ(main_caption(nullptr, 0, 5000, 0, 0, 0), 0);
}

// A menu entry with its own copy of the text, so that two lists compare by content and not by
// pointer.
struct Item {
  unsigned command;
  std::string text;
  bool checked;
  bool operator==(const Item& o) const { return command == o.command && text == o.text && checked == o.checked; }
};

// GoogleTest prints entries with this when a comparison fails. It has to stay in the namespace of
// Item to be found.
std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << "{" << i.command << ", \"" << i.text << "\", " << i.checked << "}";
}

// Reads only the first count entries of the model. A null text becomes an empty string, so a
// separator compares equal to {0, "", false} whether its text is null or empty.
std::vector<Item> items_of(const SystemMenuModel& m) {
  std::vector<Item> out;
  for (int i = 0; i < m.count; ++i)
    out.push_back(Item{m.items[i].command, m.items[i].text ? m.items[i].text : "", m.items[i].checked});
  return out;
}

TEST(SystemMenu, ShownWindowWithoutPersistHasEveryEntryAndCloseIsDefault) {
  SystemMenuModel m;
  // Accepting is true, which ticks 2034, and mode 2 carries the tray bit, which ticks 5012.
  system_menu_model(&m, false, 0, true, 2);
  std::vector<Item> expected = {
      {SYS_RESTORE, "&Restore", false},
      {SYS_MOVE, "M&ove", false},
      {SYS_MINIMIZE, "Mi&nimize", false},
      {0, "", false},
      {2034, "Ava&ilable", true},
      {5012, "SytemTra&y", true},
      {0, "", false},
      {5001, "&DynamicIP", false},
      {2031, "&Talk", false},
      {2035, "&Logs", false},
      {2033, "&Messages", false},
      {2032, "&Setup", false},
      {5144, "&About", false},
      {0, "", false},
      {SYS_CLOSE, "&Close\tAlt+F4", false},
  };
  EXPECT_EQ(items_of(m), expected);
  EXPECT_EQ(m.default_command, SYS_CLOSE);
}

TEST(SystemMenu, InTrayWithPersistLosesMoveMinimizeAndCloseAndRestoreIsDefault) {
  SystemMenuModel m;
  // Four of the fifteen entries of the shown window go: Move, Minimize, Close and the separator
  // that stood before Close. With Close gone the default falls to Restore.
  system_menu_model(&m, true, 1, false, 0);
  std::vector<Item> expected = {
      {SYS_RESTORE, "&Restore", false}, {0, "", false},          {2034, "Ava&ilable", false},
      {5012, "SytemTra&y", false},      {0, "", false},          {5001, "&DynamicIP", false},
      {2031, "&Talk", false},           {2035, "&Logs", false},  {2033, "&Messages", false},
      {2032, "&Setup", false},          {5144, "&About", false},
  };
  EXPECT_EQ(items_of(m), expected);
  EXPECT_EQ(m.default_command, SYS_RESTORE);
}

TEST(SystemMenu, ChecksFollowAcceptingAndTheTrayBitOnly) {
  // The tray tick follows the bit of value 2, not the mode as a whole: 2, 3 and 6 set it, while 0,
  // 1 and 4 do not. A test for mode == 2 would fail on the rows with 3 and 6.
  struct Case {
    bool accepting;
    int mode;
    bool available, tray;
  } cases[] = {{true, 0, true, false},  {false, 1, false, false}, {true, 2, true, true},
               {false, 3, false, true}, {true, 6, true, true},    {false, 4, false, false}};
  for (const auto& c : cases) {
    SystemMenuModel m;
    system_menu_model(&m, false, 0, c.accepting, c.mode);
    for (const auto& item : items_of(m)) {
      // Every entry other than these two, separators included, must stay unticked in each mode.
      if (item.command == 2034)
        EXPECT_EQ(item.checked, c.available) << "mode " << c.mode;
      else if (item.command == 5012)
        EXPECT_EQ(item.checked, c.tray) << "mode " << c.mode;
      else
        EXPECT_FALSE(item.checked) << item;
    }
  }
}

TEST(SystemMenu, AnyNonZeroPersistValueCountsAsOn) {
  SystemMenuModel m;
  // Persist is 7 and the window is not in the tray, so this also shows that persist alone removes
  // Close and moves the default. A comparison with 1 would leave Close in the menu.
  system_menu_model(&m, false, 7, true, 0);
  EXPECT_EQ(m.default_command, SYS_RESTORE);
  for (const auto& item : items_of(m)) EXPECT_NE(item.command, SYS_CLOSE);
  EXPECT_NE(m.items[m.count - 1].command, 0u) << "no separator left dangling at the end";
}

TEST(ShutdownQuestion, TextsAndPlurals) {
  // The text is written even when the answer is false, and then it begins with a newline. Each
  // count adds its own line only when above zero, and the plural starts at 2.
  struct Case {
    int calls, unread;
    bool ask;
    const char* text;
  } cases[] = {
      {0, 0, false, "\nPlease Confirm, Shutdown now?"},
      {1, 0, true, "You have 1 active Call.\n\nPlease Confirm, Shutdown now?"},
      {2, 0, true, "You have 2 active Calls.\n\nPlease Confirm, Shutdown now?"},
      {0, 1, true, "You have 1 unread Messsage.\n\nPlease Confirm, Shutdown now?"},
      {0, 2, true, "You have 2 unread Messsages.\n\nPlease Confirm, Shutdown now?"},
      {1, 1, true, "You have 1 active Call.\nYou have 1 unread Messsage.\n\nPlease Confirm, Shutdown now?"},
      {2, 1, true, "You have 2 active Calls.\nYou have 1 unread Messsage.\n\nPlease Confirm, Shutdown now?"},
      {1, 12, true, "You have 1 active Call.\nYou have 12 unread Messsages.\n\nPlease Confirm, Shutdown now?"},
      {3, 4, true, "You have 3 active Calls.\nYou have 4 unread Messsages.\n\nPlease Confirm, Shutdown now?"},
      {-1, -3, false, "\nPlease Confirm, Shutdown now?"},  // stale counters below zero ask nothing
  };
  for (const auto& c : cases) {
    char buffer[SHUTDOWN_TEXT_SIZE];
    EXPECT_EQ(shutdown_text(buffer, sizeof buffer, c.calls, c.unread), c.ask) << c.calls << "/" << c.unread;
    EXPECT_STREQ(buffer, c.text) << c.calls << "/" << c.unread;
  }
}

TEST(ShutdownQuestion, HugeCountsStayInsideTheBuffer) {
  char buffer[SHUTDOWN_TEXT_SIZE];
  EXPECT_TRUE(shutdown_text(buffer, sizeof buffer, 2147483647, 2147483647));
  EXPECT_STREQ(buffer,
               "You have 2147483647 active Calls.\nYou have 2147483647 unread Messsages.\n\n"
               "Please Confirm, Shutdown now?");
  char tiny[12];
  // Twelve bytes keep eleven characters, here "You have 5 ". The answer is still true, since it
  // depends on the counts and not on how much text fitted.
  EXPECT_TRUE(shutdown_text(tiny, sizeof tiny, 5, 5));
  EXPECT_STREQ(tiny, "You have 5 ");
}

// Services default to on, so only the tests about switched-off services have to name them.
RefreshInput input(int calls, int received, int seen, bool blink, bool services = true) {
  return RefreshInput{calls, received, seen, blink, services};
}

TEST(Blink, UnreadMessageAlternatesEveryTickUntilSeen) {
  // The state must live outside the loop, because the alternation is remembered in it. A new state
  // has no icon showing yet, which is why even the first normal icon counts as a change.
  RefreshState s;
  std::vector<int> icons;
  std::vector<bool> changed;
  for (int tick = 0; tick < 5; ++tick) {
    RefreshPlan p = main_refresh_plan(&s, input(0, 1, 0, true));
    ASSERT_FALSE(p.skip) << "unread messages keep the timer working";
    icons.push_back(p.icon);
    changed.push_back(p.icon_changed);
  }
  EXPECT_EQ(icons, (std::vector<int>{ICON_NORMAL, ICON_ALERT, ICON_NORMAL, ICON_ALERT, ICON_NORMAL}));
  EXPECT_EQ(changed, (std::vector<bool>{true, true, true, true, true}));

  // Five ticks end on the normal icon, so nothing has to change here. The call is still not
  // skipped because the seen count moved; the same input once more is.
  RefreshPlan seen = main_refresh_plan(&s, input(0, 1, 1, true));
  EXPECT_FALSE(seen.skip);
  EXPECT_EQ(seen.icon, ICON_NORMAL);
  EXPECT_FALSE(seen.icon_changed) << "the normal icon was already showing";
  EXPECT_TRUE(main_refresh_plan(&s, input(0, 1, 1, true)).skip) << "an idle tick does no work";
}

TEST(Blink, IdleTimerSkipsUntilACounterChanges) {
  RefreshState s;
  // With blinking on, a new state and all counters at zero already count as idle, so no icon is
  // set until the first counter moves.
  EXPECT_TRUE(main_refresh_plan(&s, input(0, 0, 0, true)).skip);
  RefreshPlan call = main_refresh_plan(&s, input(1, 0, 0, true));
  EXPECT_FALSE(call.skip);
  EXPECT_EQ(call.icon, ICON_NORMAL);
  EXPECT_TRUE(call.icon_changed) << "the first refresh sets the icon";
  EXPECT_FALSE(call.trim_memory);
  EXPECT_TRUE(main_refresh_plan(&s, input(1, 0, 0, true)).skip);
  // Going from one call to none is what asks for the memory trim. The timer keeps running, as
  // blinking is on and needs it.
  RefreshPlan ended = main_refresh_plan(&s, input(0, 0, 0, true));
  EXPECT_FALSE(ended.skip);
  EXPECT_TRUE(ended.trim_memory) << "the last call has just ended";
  EXPECT_FALSE(ended.icon_changed);
  EXPECT_FALSE(ended.stop_timer);
  EXPECT_TRUE(main_refresh_plan(&s, input(0, 0, 0, true)).skip);
}

TEST(Blink, WithoutBlinkIconEveryRequestRefreshesAndStopsTheTimer) {
  RefreshState s;
  // With blinking off the same all-zero input is not skipped, unlike in the idle test above. No
  // trim is asked for, as no call has ended.
  RefreshPlan first = main_refresh_plan(&s, input(0, 0, 0, false));
  EXPECT_FALSE(first.skip);
  EXPECT_TRUE(first.stop_timer);
  EXPECT_FALSE(first.trim_memory);
  // One unread message with the default services: the icon stays normal.
  RefreshPlan one = main_refresh_plan(&s, input(0, 1, 0, false));
  EXPECT_EQ(one.icon, ICON_NORMAL);
  EXPECT_FALSE(one.icon_changed);
  // A message brings several refreshes (call begins, message stored, call ends):
  // none of them flips the icon.
  for (int calls : {1, 1, 0, 0}) {
    // All four calls share the state that already shows the normal icon, so a single flip would
    // appear as icon_changed.
    RefreshPlan p = main_refresh_plan(&s, input(calls, 1, 0, false));
    EXPECT_FALSE(p.skip);
    EXPECT_EQ(p.icon, ICON_NORMAL);
    EXPECT_FALSE(p.icon_changed);
  }
  // A fresh state, so that the calls above cannot influence the case with both blinking and
  // services off.
  RefreshState quiet;
  EXPECT_EQ(main_refresh_plan(&quiet, input(1, 0, 0, false, false)).icon, ICON_NORMAL);
  EXPECT_EQ(main_refresh_plan(&quiet, input(1, 1, 0, false, false)).icon, ICON_NORMAL);
}

TEST(Blink, WithEveryServiceOffTheFirstUnreadShowsTheAlertIcon) {
  RefreshState s;
  EXPECT_FALSE(main_refresh_plan(&s, input(1, 0, 0, true, false)).skip);  // phase drops to 0
  // The alternating test starts its unread message on the normal icon; here the earlier refresh
  // has moved the phase, so the alert comes first.
  RefreshPlan p = main_refresh_plan(&s, input(1, 1, 0, true, false));
  EXPECT_EQ(p.icon, ICON_ALERT);
  EXPECT_TRUE(p.icon_changed);
}

TEST(Blink, ShutdownQuestionIconReplacesTheNormalHalf) {
  RefreshState s;
  // The plan is ignored; the call only records the normal icon as showing, so that the shutdown
  // icon below counts as a change.
  main_refresh_plan(&s, input(0, 0, 0, false));
  // The caller swaps this field while the question is open and puts it back afterwards. Only the
  // normal half of the blink reads it, so the alert half is the same throughout.
  s.normal_icon = ICON_SHUTDOWN;
  RefreshPlan during = main_refresh_plan(&s, input(1, 2, 0, true));  // phase 2: the normal half
  EXPECT_EQ(during.icon, ICON_SHUTDOWN);
  EXPECT_TRUE(during.icon_changed);
  EXPECT_EQ(main_refresh_plan(&s, input(1, 2, 0, true)).icon, ICON_ALERT);
  s.normal_icon = ICON_NORMAL;
  EXPECT_EQ(main_refresh_plan(&s, input(1, 2, 0, true)).icon, ICON_NORMAL);
}

TEST(Minimize, ModeTable) {
  // Modes are matched as whole values here, not as bits: 6 ticks the tray entry in the menu, yet
  // it leaves the window alone when minimizing.
  struct Case {
    int mode;
    MinimizeAction action;
  } cases[] = {{0, MinimizeAction::ShowMinimized}, {1, MinimizeAction::Hide},        {2, MinimizeAction::EnterTray},
               {3, MinimizeAction::LeaveAlone},    {-1, MinimizeAction::LeaveAlone}, {6, MinimizeAction::LeaveAlone}};
  for (const auto& c : cases) EXPECT_EQ(minimize_action(c.mode), c.action) << "mode " << c.mode;
}

TEST(SystemCommands, Routing) {
  // Close minimizes only when persist and the position are both non-zero. The low four bits are
  // ignored for the system's commands but must count for the program's own: masked, 2036 would
  // turn into 2032 and be forwarded, while the table expects Default.
  struct Case {
    unsigned command;
    long position;
    int persist;
    SysAction action;
  } cases[] = {
      {SYS_CLOSE, 65536, 1, SysAction::MinimizeInstead},  // the menu's Close
      {SYS_CLOSE, -1, 1, SysAction::MinimizeInstead},     // Alt+F4
      {SYS_CLOSE, 0x00400020, 1, SysAction::MinimizeInstead},
      {SYS_CLOSE, 0, 1, SysAction::PostClose},  // a Close with no position value shuts down as usual
      {SYS_CLOSE, -1, 0, SysAction::PostClose},
      {SYS_CLOSE, 0, 0, SysAction::PostClose},
      {SYS_CLOSE | 3, 65536, 0, SysAction::PostClose},  // low bits of the system's own commands
      {SYS_CLOSE | 1, -1, 1, SysAction::MinimizeInstead},
      {2031, 0, 0, SysAction::Forward},
      {2032, 0, 0, SysAction::Forward},
      {2033, 0, 0, SysAction::Forward},
      {2034, 0, 1, SysAction::Forward},
      {2035, 0, 0, SysAction::Forward},
      {5001, 0, 0, SysAction::Forward},
      {5144, 0, 0, SysAction::Forward},
      {5012, 0, 0, SysAction::TrayToggle},
      {SYS_RESTORE, 0, 0, SysAction::TrayLeave},
      {SYS_RESTORE | 2, 0, 1, SysAction::TrayLeave},
      {SYS_MOVE, 0, 0, SysAction::Default},
      {SYS_MINIMIZE, 65536, 1, SysAction::Default},
      {SYS_CONTEXTHELP, 0, 0, SysAction::Default},
      {2030, 0, 0, SysAction::Default},
      {2036, 0, 0, SysAction::Default},
      {5006, 0, 0, SysAction::Default},
  };
  for (const auto& c : cases)
    EXPECT_EQ(system_command_action(c.command, c.position, c.persist), c.action)
        << "command " << c.command << " position " << c.position << " persist " << c.persist;
}

}  // namespace

TEST(MainCaption, SaysWhenThisCopyIsNotAcceptingCalls) {
  char caption[MAIN_CAPTION_SIZE];
  // The caption has to be written first, because main_caption_listening extends the text already
  // in the buffer.
  main_caption(caption, sizeof caption, 5000, 0, 0, 0);
  main_caption_listening(caption, sizeof caption, false);
  EXPECT_STREQ(caption, "Vesk:5000 0/0");
  main_caption_listening(caption, sizeof caption, true);
  EXPECT_STREQ(caption, "Vesk:5000 0/0 - not accepting calls");
  // "Vesk:5000 0/0" takes 13 of the 15 usable characters, leaving two for the suffix. The caption
  // itself must survive whole.
  char small[16];
  main_caption(small, sizeof small, 5000, 0, 0, 0);
  main_caption_listening(small, sizeof small, true);
  EXPECT_EQ(std::string(small).rfind("Vesk:5000 0/0", 0), 0u) << "cut to the room there is";
  EXPECT_LT(strlen(small), sizeof small);
}

TEST(MainCaption, TheGreyedChatBoxTipNamesThePortAndFitsTheStatusLine) {
  char tip[256];
  main_not_listening_tip(tip, sizeof tip, 54700);
  EXPECT_NE(std::string(tip).find("port 54700 could not be bound"), std::string::npos) << tip;
  // A text cut to the buffer would be exactly 255 characters long, so at most 254 proves that
  // nothing was lost.
  EXPECT_LT(strlen(tip), sizeof tip - 1) << "cut: the status line holds 255 characters";
}
