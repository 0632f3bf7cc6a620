// The server's files held in memory: a held file is sent as it is on disk,
// a change shows at once, a file that just changed is never held.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <string>

#include "platform/sys.h"
#include "tests/unit/core_temp_folder.h"
#include "tests/unit/test_net_loopback.h"
#include "web/http_files.h"

namespace {

// Writes a file and dates its modification `age` seconds back (its change
// time is now whatever is done).
void put(const std::string& path, const std::string& text, long age) {
  TempFolder::write(path, text);
  struct utimbuf times;
  times.actime = times.modtime = sys_now() - age;
  utime(path.c_str(), &times);
}

// What the server would get for the file now; *held tells whether it came from memory.
std::string copy(const std::string& path, bool* held) {
  static char out[HTTP_CACHED_MAX];
  HttpFileStamp stamp{};
  if (!sys_file_info(path.c_str(), &stamp.modified, &stamp.size, &stamp.changed)) return "(no file)";
  *held = http_files_copy(path.c_str(), stamp, out);
  return std::string(out, *held ? static_cast<size_t>(stamp.size) : 0);
}

// Waits for the file to settle and be held; its contents then.
std::string held_copy(const std::string& path) {
  std::string got;
  bool held = false;
  loopback::wait_until(
      [&] {
        got = copy(path, &held);
        return held;
      },
      5000);
  return held ? got : "(never held)";
}

TEST(HttpFiles, ServesWhatIsOnDiskAndFollowsChanges) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string page = folder.path() + "/page.htm";
  const std::string other = folder.path() + "/other.htm";
  put(page, "first version", 3600);
  put(other, "second, longer version", 1800);
  EXPECT_EQ(held_copy(page), "first version");
  EXPECT_EQ(held_copy(page), "first version");
  EXPECT_EQ(held_copy(other), "second, longer version");

  // Just written: the caller reads it itself, every time, until it settles.
  bool held = true;
  put(page, "fresh", 0);
  copy(page, &held);
  EXPECT_FALSE(held);

  // Too large to hold, or gone.
  put(page, std::string(HTTP_CACHED_MAX + 1, 'x'), 3600);
  copy(page, &held);
  EXPECT_FALSE(held);
  EXPECT_FALSE(http_files_copy((folder.path() + "/none").c_str(), {0, 10, 0}, nullptr));
}

TEST(HttpFiles, AFilePutInPlaceWithTheSameSizeAndTimeIsNotServedStale) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string page = folder.path() + "/page.htm";
  const std::string copy_of = folder.path() + "/new.htm";
  put(page, "old page", 3600);
  EXPECT_EQ(held_copy(page), "old page");
  // As `cp -p` or unpacking an archive does: other bytes, the same size and time.
  struct stat before;
  ASSERT_EQ(stat(page.c_str(), &before), 0);
  TempFolder::write(copy_of, "new page");
  struct utimbuf times;
  times.actime = times.modtime = before.st_mtime;
  utime(copy_of.c_str(), &times);
  ASSERT_EQ(rename(copy_of.c_str(), page.c_str()), 0);
  bool held = true;
  const std::string now = copy(page, &held);
  EXPECT_TRUE(!held || now == "new page") << "the old page was served: " << now;
  EXPECT_EQ(held_copy(page), "new page");
}

}  // namespace
