// The hand-off of a received popnote from an answering thread, which frees
// its record as soon as the text is taken (the sanitizers see any later use).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/call_record.h"
#include "notes/popnote_received.h"

TEST(PopnoteTake, CopiesTitleAndTextBeforeReleasingTheRecord) {
  CallRecord* record = static_cast<CallRecord*>(calloc(1, sizeof(CallRecord)));
  ASSERT_NE(record, nullptr);
  record->sign = CALL_SIGN;
  snprintf(record->call, sizeof record->call, "%s", "pat@pc7");
  record->mesg = strdup("hi\r\nthere");

  std::atomic<bool> released{false};
  // The answering side: waits for the text to be taken, then frees at once.
  std::thread answering([&] {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (__atomic_load_n(&record->mesg, __ATOMIC_ACQUIRE) != nullptr && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    free(record);
    released = true;
  });

  ReceivedNote note;
  ASSERT_TRUE(popnote_take(record, &note));
  answering.join();
  EXPECT_TRUE(released);
  EXPECT_EQ(note.title, "pat@pc7");
  EXPECT_EQ(note.text, "hi\r\nthere");
}

TEST(PopnoteTake, NothingToTake) {
  CallRecord record;
  memset(&record, 0, sizeof record);
  ReceivedNote note;
  EXPECT_FALSE(popnote_take(&record, &note));
  EXPECT_FALSE(popnote_take(nullptr, &note));
  // A title that fills its field without an end is cut at the field.
  memset(record.call, 'x', sizeof record.call);
  record.mesg = strdup("t");
  ASSERT_TRUE(popnote_take(&record, &note));
  EXPECT_EQ(note.title.size(), sizeof record.call);
  EXPECT_EQ(record.mesg, nullptr);
}
