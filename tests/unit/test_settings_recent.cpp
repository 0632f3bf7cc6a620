/*
 * Exercises the list of recent calls, a global array of fixed-size strings with the newest in slot
 * 0. The array outlives each test, so a test first sets its contents with fill_list or
 * settings_defaults. Most checks then add texts and compare the whole order, and the last one adds
 * from several threads at once.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"

namespace {
// Fills every entry: "t0" is the newest, "t15" the oldest.
void fill_list() {
  for (int i = 0; i < RECENT_CALLS; ++i) snprintf(recent_calls[i], RECENT_CALL_SIZE, "t%d", i);
}

// Reads the array directly, without recent_calls_snapshot, so it belongs only where no other
// thread is adding.
std::vector<std::string> list() {
  std::vector<std::string> out;
  for (int i = 0; i < RECENT_CALLS; ++i) out.push_back(recent_calls[i]);
  return out;
}
}  // namespace

TEST(RecentCalls, AMatchIgnoringCaseMovesToTheTopAndTheOthersShiftDown) {
  fill_list();
  // The match sits in slot 5, so slots 0 to 4 move down one and the later ones stay. The new
  // spelling "T5" replaces "t5".
  recent_calls_add("T5");
  std::vector<std::string> expected = {"T5", "t0", "t1", "t2", "t3", "t4"};
  for (int i = 6; i < RECENT_CALLS; ++i) expected.push_back("t" + std::to_string(i));
  EXPECT_EQ(list(), expected);
}

TEST(RecentCalls, ANewTextDropsTheOldestWhenFull) {
  fill_list();
  recent_calls_add("fresh");
  std::vector<std::string> expected = {"fresh"};
  for (int i = 0; i < RECENT_CALLS - 1; ++i) expected.push_back("t" + std::to_string(i));
  EXPECT_EQ(list(), expected);
}

TEST(RecentCalls, EmptyTextAndTheNewestChangeNothing) {
  fill_list();
  std::vector<std::string> before = list();
  recent_calls_add("");
  recent_calls_add(nullptr);
  // Matches slot 0 when case is ignored, and here the old spelling "t0" stays.
  recent_calls_add("T0");
  EXPECT_EQ(list(), before);
}

TEST(RecentCalls, ALongTextIsCutTo278Characters) {
  settings_defaults();
  std::string longer(300, 'h');
  recent_calls_add(longer.c_str());
  EXPECT_EQ(std::string(recent_calls[0]), std::string(278, 'h'));
  EXPECT_STREQ(recent_calls[1], "127.0.0.1");
  // A partly filled list grows without losing its last entry.
  recent_calls_add("127.0.0.1");
  EXPECT_STREQ(recent_calls[0], "127.0.0.1");
  EXPECT_EQ(strlen(recent_calls[1]), 278u);
  EXPECT_STREQ(recent_calls[2], "");
}

TEST(RecentCalls, ConcurrentAddsKeepTheListWhole) {
  settings_defaults();
  constexpr int THREADS = 8, ADDS = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([t] {
      char text[32];
      for (int i = 0; i < ADDS; ++i) {
        snprintf(text, sizeof text, "host%d-%d", t, i % 40);
        recent_calls_add(text);
        char copy[RECENT_CALLS][RECENT_CALL_SIZE];
        // The copy is not inspected; the call is there to read the list while other threads change
        // it.
        recent_calls_snapshot(copy);
      }
    });
  // The loop below reads the array directly, so all the writers must have ended first.
  for (auto& th : threads) th.join();
  std::set<std::string> seen;
  for (int i = 0; i < RECENT_CALLS; ++i) {
    std::string e = recent_calls[i];
    // rfind with position 0 tests for a prefix. An empty slot or a leftover default address fails
    // here.
    ASSERT_EQ(e.rfind("host", 0), 0u) << "entry " << i << " is '" << e << "'";
    seen.insert(e);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(RECENT_CALLS)) << "every entry appears once";
}
