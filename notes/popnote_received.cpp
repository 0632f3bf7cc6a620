// Hand-off of a received popnote; see popnote_received.h.
#include "notes/popnote_received.h"

#include <cstdlib>
#include <cstring>

// False leaves the note untouched; success leaves mesg null, so a repeated call finds nothing to
// take.
bool popnote_take(CallRecord* record, ReceivedNote* note) {
  if (!record || !note) return false;
  char* text = __atomic_load_n(&record->mesg, __ATOMIC_ACQUIRE);
  if (!text) return false;
  // strnlen stops at the array's end if call has no terminator.
  note->title = note_title_caller(std::string(record->call, strnlen(record->call, sizeof record->call)));
  if (record->opts & CF_SEALED_CALL) note->title += NOTE_SEALED_CAPTION;
  note->text.assign(text);
  // The last touch of the record: it releases the answering thread.
  __atomic_store_n(&record->mesg, static_cast<char*>(nullptr), __ATOMIC_RELEASE);
  free(text);
  return true;
}

std::string note_title_caller(const std::string& title) {
  const size_t mark = strlen(NOTE_SEALED_CAPTION);
  // The size test keeps the subtraction from wrapping on titles shorter than the mark.
  if (title.size() >= mark && title.compare(title.size() - mark, mark, NOTE_SEALED_CAPTION) == 0)
    return title.substr(0, title.size() - mark);
  return title;
}

// A 10-character line yields itself, CR LF, ten dashes, CR LF; null or empty yields just CR LF.
std::string note_date_block(const char* date_line) {
  std::string block;
  if (date_line && *date_line) {
    block = date_line;
    block += "\r\n";
    block.append(strlen(date_line), '-');
  }
  block += "\r\n";
  return block;
}
