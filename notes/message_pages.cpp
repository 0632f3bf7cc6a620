// Reading pages of the messages file for the window.
#include "notes/message_pages.h"

#include <cstdio>

#include "notes/message_store.h"

namespace {

// The part [from, before) of the file from its first entry on (from itself
// when no entry starts there, so that a page is never empty).
bool read_page(long long from, long long before, MessagePage* page) {
  long long start = from;
  if (from > 0) {
    const long long entry = message_store_entry_start(from, before - from);
    if (entry >= 0 && entry < before) start = entry;
  }
  page->offset = start;
  return message_store_read(start, before - start, &page->text);
}

}  // namespace

bool message_page_newest(long long bytes, MessagePage* page) {
  const long long size = message_store_size();
  page->offset = 0;
  page->text.clear();
  if (size <= 0) return message_store_size() == 0;
  return read_page(size > bytes ? size - bytes : 0, size, page);
}

bool message_page_older(long long before, long long bytes, MessagePage* page) {
  page->text.clear();
  if (before <= 0) return false;
  return read_page(before > bytes ? before - bytes : 0, before, page);
}

std::string message_pages_status(long long shown_from, long long size, const std::string& archive) {
  char line[512];
  if (shown_from > 0)
    snprintf(line, sizeof line, "The newest %lld KB of %lld KB are shown: scroll to the top for older messages.",
             (size - shown_from + 1023) / 1024, (size + 1023) / 1024);
  else
    snprintf(line, sizeof line, "All %lld KB of messages are shown.", (size + 1023) / 1024);
  std::string text = line;
  if (!archive.empty())
    text += " Past " + std::to_string(message_store_bound() / (1024 * 1024)) + " MB the oldest messages move to " +
            archive + ".";
  return text;
}
