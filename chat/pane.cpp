// Applying a piece of text to a chat pane: clear, bell, recording, backspace.
#include "chat/pane.h"

#include <string>

#include "chat/chat_wire.h"
#include "chat/privacy.h"

namespace {

// Appends the text to the recording file while both directions are plain.
void record_piece(ChatPane pane, const std::string& text) {
  CallRecord* record = nullptr;
  FILE* file = pane_recording(pane, &record);
  if (!file || !record || chat_levels(record) != 0 || text.empty()) return;
  fwrite(text.data(), 1, text.size(), file);
  fflush(file);
}

// Inserts at the end while the pane stays within its limit: a piece larger
// than the limit keeps its end, and the pane's oldest text goes first.
void insert_bounded(ChatPane pane, const std::string& shown) {
  const char* text = shown.data();
  int length = static_cast<int>(shown.size());
  if (length >= CHAT_PANE_KEEP) {
    pane_clear(pane);
    text += length - CHAT_PANE_KEEP;
    length = CHAT_PANE_KEEP;
  } else {
    const int held = pane_length(pane);
    if (held + length > CHAT_PANE_LIMIT) {
      pane_delete_front(pane, held + length - CHAT_PANE_KEEP);
      pane_caret_to_end(pane);
    }
  }
  pane_insert(pane, text, length);
}

}  // namespace

void pane_apply(ChatPane pane, const char* text, int length) {
  if (!pane || !text || length <= 0) return;
  if (length == 1 && text[0] == CHAT_CLEAR) {
    pane_clear(pane);
    return;
  }
  std::string piece;
  piece.reserve(static_cast<size_t>(length));
  bool bell = false;
  for (int i = 0; i < length; ++i) {
    if (text[i] == CHAT_BELL)
      bell = true;
    else
      piece += text[i];
  }
  if (bell) chat_beep();
  pane_caret_to_end(pane);
  record_piece(pane, piece);

  // Each backspace takes the character before it: of this piece while the
  // piece has one left, else of the pane.
  std::string shown;
  shown.reserve(piece.size());
  int pane_deletes = 0;
  for (char c : piece) {
    if (c != CHAT_BACKSPACE)
      shown += c;
    else if (!shown.empty())
      shown.pop_back();
    else
      ++pane_deletes;
  }
  if (pane_deletes > 0) pane_delete_back(pane, pane_deletes);
  if (!shown.empty()) insert_bounded(pane, shown);
  pane_scroll_caret(pane);
}
