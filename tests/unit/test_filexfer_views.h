// What the file-transfer windows were told to show, recorded for the tests
// (these stand in for the window files' implementations).
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "filexfer/receive_tree.h"
#include "filexfer/receive_view.h"
#include "filexfer/send_job.h"
#include "filexfer/send_view.h"

namespace views {
// Takes the place of the transfer windows: what the sending and receiving code asks to be shown
// goes into these globals or is ignored. Lists grow in the order of the calls, while the rate, the
// selection and the sent count keep the latest value, so reset() has to run before each test. The
// functions after the namespace are not inline, so one source file per test program may include
// this header.
inline std::vector<std::string> statuses;  // sender 5046
inline std::vector<std::string> guides;    // receiver 5043
inline std::string rate;
inline uint32_t selected_count = 0;
inline uint64_t selected_bytes = 0;
inline uint32_t sent = 0;
inline std::vector<std::string> deleted;
inline void reset() {
  statuses.clear();
  guides.clear();
  rate.clear();
  deleted.clear();
  selected_count = 0;
  selected_bytes = 0;
  sent = 0;
}
inline std::string format(const char* fmt, va_list args) {
  // vsnprintf cuts a longer text at 2047 characters and still ends it with a null.
  char text[2048];
  vsnprintf(text, sizeof text, fmt, args);
  return text;
}
}  // namespace views

void send_view_status(UiWindow, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  views::statuses.push_back(views::format(fmt, args));
  va_end(args);
}
// Copies the number, so a test can read it whatever happens to the job later.
void send_view_counters(UiWindow, const SendJob* job) { views::sent = job->sent; }
void send_view_peer(UiWindow, const SendJob*) {}
void send_view_progress_range(UiWindow, uint32_t) {}
void send_view_progress_pos(UiWindow, uint32_t) {}
void send_view_rate(UiWindow, uint32_t file_rate, uint32_t seconds) {
  views::rate = std::to_string(file_rate) + " " + std::to_string(seconds);
}

void receive_view_guide(UiWindow, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  views::guides.push_back(views::format(fmt, args));
  va_end(args);
}
void receive_view_progress_range(UiWindow, uint32_t) {}
void receive_view_progress_pos(UiWindow, uint32_t) {}
void receive_view_percent(UiWindow, uint32_t) {}
void receive_view_rate(UiWindow, uint32_t) {}
void receive_view_selection(UiWindow, uint32_t count, uint64_t bytes) {
  views::selected_count = count;
  views::selected_bytes = bytes;
}
void receive_view_enable(UiWindow, int, bool) {}
// The text is copied into a string and stays readable once the item is gone.
void receive_view_item_deleted(UiWindow, TreeItem* item) { views::deleted.push_back(item->text); }
void receive_view_images(UiWindow, ReceiveTree*) {}
void receive_view_tree_paint(UiWindow, TreePaint) {}
