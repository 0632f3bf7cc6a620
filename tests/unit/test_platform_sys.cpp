/*
 * Checks the system helpers against the real file system, environment and clocks, setting up each
 * state first and then comparing what the helper reports with it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/sys.h"
#include "tests/unit/core_temp_folder.h"

TEST(PlatformSys, FilesAndFolders) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(sys_path_kind("missing"), SYS_PATH_NONE);
  EXPECT_EQ(sys_file_size("missing"), -1);

  TempFolder::write("five.txt", "12345");
  EXPECT_EQ(sys_path_kind("five.txt"), SYS_PATH_FILE);
  EXPECT_EQ(sys_file_size("five.txt"), 5);

  EXPECT_EQ(sys_mkdir("sub"), 0);
  EXPECT_EQ(sys_path_kind("sub"), SYS_PATH_FOLDER);
  // A folder gives -1 just as a missing path does, which keeps 0 free for an empty file.
  EXPECT_EQ(sys_file_size("sub"), -1);
  EXPECT_EQ(sys_mkdir("sub"), EEXIST);
  EXPECT_EQ(sys_mkdir("none/deeper"), ENOENT);
  EXPECT_EQ(sys_path_kind(nullptr), SYS_PATH_NONE);
}

TEST(PlatformSys, LoginNameFitsItsBuffer) {
  char name[64];
  ASSERT_TRUE(sys_login_name(name, sizeof name));
  EXPECT_GT(strlen(name), 0u);
  char tiny[3];
  // Room for two characters and the end: a longer name may be refused or cut, but never overrun.
  if (sys_login_name(tiny, sizeof tiny)) {
    EXPECT_LE(strlen(tiny), 2u);
  }
  EXPECT_FALSE(sys_login_name(name, 0));
}

TEST(PlatformSys, EnvironmentAndClock) {
  setenv("VESK_SYS_TEST", "value", 1);
  ASSERT_NE(sys_getenv("VESK_SYS_TEST"), nullptr);
  EXPECT_STREQ(sys_getenv("VESK_SYS_TEST"), "value");
  unsetenv("VESK_SYS_TEST");
  EXPECT_EQ(sys_getenv("VESK_SYS_TEST"), nullptr);
  time_t before = time(nullptr);
  time_t now = sys_now();
  // Readings on both sides bracket the value, so a second that ticks over in between does no harm.
  EXPECT_GE(now, before);
  EXPECT_LE(now, time(nullptr));
}

TEST(PlatformSys, MonotonicClockNeverGoesBack) {
  long long last = sys_monotonic_ms();
  EXPECT_GT(last, 0);
  // Poll until it has moved on, within a generous limit.
  const time_t give_up = time(nullptr) + 5;
  long long now = last;
  // Equal readings are normal within one millisecond; the wall clock ends the loop should the
  // counter stand still.
  while (now == last && time(nullptr) < give_up) {
    now = sys_monotonic_ms();
    ASSERT_GE(now, last);
  }
  EXPECT_GT(now, last);
}
