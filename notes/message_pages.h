// Pages of the messages file for the Messages window: it shows the newest
// entries and reads older ones in only when the user goes there, so that a
// big store costs a page of layout, never the whole file.
#pragma once
#include <string>

// Bytes of one page (the first shown, and each older one read in).
constexpr long long MESSAGE_PAGE_BYTES = 64 * 1024;
// The pane holds at most about this much; past it, it starts again from the
// newest page (when the user has no unsaved edits).
constexpr long long MESSAGE_PANE_MAX = 1024 * 1024;

struct MessagePage {
  long long offset = 0;  // where the text begins in the file
  std::string text;
};

// The newest entries, about `bytes` of them, beginning at an entry (the whole
// file when it is smaller). False when the file cannot be read.
bool message_page_newest(long long bytes, MessagePage* page);

// The entries just before `before`, about `bytes` of them, beginning at an
// entry where one starts within them. False at the start of the file or when
// it cannot be read.
bool message_page_older(long long before, long long bytes, MessagePage* page);

// The window's status line: how much of how many bytes it shows, and where
// older entries went when some were archived.
std::string message_pages_status(long long shown_from, long long size, const std::string& archive);
