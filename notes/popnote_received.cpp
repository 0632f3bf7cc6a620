// Hand-off of a received popnote; see popnote_received.h.
#include "notes/popnote_received.h"

#include <cstdlib>
#include <cstring>

bool popnote_take(CallRecord* record, ReceivedNote* note) {
  if (!record || !note) return false;
  char* text = __atomic_load_n(&record->mesg, __ATOMIC_ACQUIRE);
  if (!text) return false;
  note->title.assign(record->call, strnlen(record->call, sizeof record->call));
  note->text.assign(text);
  // The last touch of the record: it releases the answering thread.
  __atomic_store_n(&record->mesg, static_cast<char*>(nullptr), __ATOMIC_RELEASE);
  free(text);
  return true;
}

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
