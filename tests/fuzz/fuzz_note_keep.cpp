// The kept-popnotes file lies in a folder anyone may write to between two
// runs, so note_keep_parse must take any bytes. Every note it finds must fit
// what the program can show (a one-line title, a text within the line
// limit, never more than the file holds), and the notes written back the way
// the program writes them must read again as the same notes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "notes/popnote_file.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

using Notes = std::vector<std::pair<std::string, std::string>>;

Notes parse(const std::string& contents) {
  Notes notes;
  int count = note_keep_parse(
      contents, [&](const std::string& title, const std::string& text) { notes.emplace_back(title, text); });
  check(count >= 0 && static_cast<size_t>(count) == notes.size());
  return notes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string contents(reinterpret_cast<const char*>(data), size);
  const Notes notes = parse(contents);
  size_t texts = 0;
  for (const auto& [title, text] : notes) {
    check(title.find_first_of("\r\n") == std::string::npos && title.size() < NOTE_LINE_LIMIT);
    check(text.size() <= NOTE_LINE_LIMIT);
    texts += text.size();
  }
  check(texts <= contents.size());

  // The program keeps a title as window text, up to its first NUL; the
  // longest titles are left out, as their header would no longer fit a line.
  Notes kept;
  std::string written;
  for (const auto& [title, text] : notes) {
    const std::string shown = title.substr(0, title.find('\0'));
    if (shown.size() + 8 > NOTE_LINE_LIMIT) return 0;
    kept.emplace_back(shown, text);
    written += note_keep_entry(shown.c_str(), text.data(), text.size());
  }
  check(parse(written) == kept);
  return 0;
}
