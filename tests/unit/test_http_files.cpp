// The server's files held in memory: a held file is sent as it is on disk,
// a change shows at once, a file that just changed is never held.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>

#include "platform/sys.h"
#include "tests/unit/core_temp_folder.h"
#include "web/http_files.h"

namespace {

// Writes a file and dates it `age` seconds back; its time and size as the server looks them up.
void put(const std::string& path, const std::string& text, long age, time_t* modified, long long* size) {
  TempFolder::write(path, text);
  struct utimbuf times;
  times.actime = times.modtime = sys_now() - age;
  utime(path.c_str(), &times);
  ASSERT_TRUE(sys_file_info(path.c_str(), modified, size));
}

std::string copy(const std::string& path, time_t modified, long long size, bool* held) {
  static char out[HTTP_CACHED_MAX];
  *held = http_files_copy(path.c_str(), modified, size, out);
  return std::string(out, *held ? static_cast<size_t>(size) : 0);
}

TEST(HttpFiles, ServesWhatIsOnDiskAndFollowsChanges) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string page = folder.path() + "/page.htm";
  time_t modified;
  long long size;
  bool held;
  put(page, "first version", 3600, &modified, &size);
  EXPECT_EQ(copy(page, modified, size, &held), "first version");
  EXPECT_EQ(copy(page, modified, size, &held), "first version");
  put(page, "second, longer version", 1800, &modified, &size);
  EXPECT_EQ(copy(page, modified, size, &held), "second, longer version");
  EXPECT_TRUE(held);

  // Just written: the caller reads it itself, every time, until it settles.
  put(page, "fresh", 0, &modified, &size);
  copy(page, modified, size, &held);
  EXPECT_FALSE(held);

  // Too large to hold, or gone.
  put(page, std::string(HTTP_CACHED_MAX + 1, 'x'), 3600, &modified, &size);
  copy(page, modified, size, &held);
  EXPECT_FALSE(held);
  EXPECT_FALSE(http_files_copy((folder.path() + "/none").c_str(), modified, 10, nullptr));
}

}  // namespace
