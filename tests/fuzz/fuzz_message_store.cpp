// The messages store itself: the input is a run of bodies, split at 0xff
// bytes; the first byte of each says how it ended. Each is kept as the
// answering side keeps it and appended as an entry, into a fresh store, on
// this thread. Then the file is counted and read back in pages: every entry
// stored is counted exactly once, and the pages put together are the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "calls/answer.h"
#include "core/globals.h"
#include "core/settings.h"
#include "notes/message_pages.h"
#include "notes/message_store.h"
#include "notes/messages.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const std::string& store_path() {
  static std::string path;
  if (path.empty()) {
    char pattern[] = "/tmp/vesk-fuzz-store-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    path = std::string(pattern) + "/Vesk.vem";
  }
  return path;
}

std::vector<std::string> split(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xff)
      pieces.emplace_back();
    else
      pieces.back() += static_cast<char>(data[i]);
  }
  return pieces;
}

std::string whole_file(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return text;
  char piece[4096];
  size_t n;
  while ((n = fread(piece, 1, sizeof piece, f)) > 0) text.append(piece, n);
  fclose(f);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MAX_INPUT) return 0;
  fuzz::quiet_settings();
  const std::string& path = store_path();
  snprintf(MesgFil, sizeof MesgFil, "%s", path.c_str());
  remove(path.c_str());
  CallRecord record{};
  snprintf(record.call, sizeof record.call, "pat@pc7");
  int stored = 0;
  for (const std::string& piece : split(data, size)) {
    if (piece.empty()) continue;
    const BodyEnd how = static_cast<BodyEnd>(static_cast<uint8_t>(piece[0]) % 4);
    int length = static_cast<int>(piece.size()) - 1;
    BodyEnd fitted = how;
    body_fit(piece.data() + 1, &length, &fitted);
    const std::string kept = body_stored_text(piece.data() + 1, length, fitted);
    if (!messages_append_entry(&record, "Message", kept.c_str())) abort();
    ++stored;
  }
  message_store_count_now(false);
  if (messages_received.load() != stored || messages_seen.load() != stored) abort();
  const std::string file = whole_file(path);
  if (messages_count_headers(file.c_str()) != stored) abort();

  MessagePage page;
  if (!message_page_newest(4096, &page)) abort();
  std::string joined = page.text;
  long long from = page.offset;
  while (message_page_older(from, 4096, &page)) {
    if (page.offset >= from) abort();
    joined = page.text + joined;
    from = page.offset;
  }
  if (joined != file) abort();
  remove(path.c_str());
  return 0;
}
