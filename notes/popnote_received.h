// Taking a received popnote over from the answering thread, and the lines a
// received note starts with.
#pragma once
#include <string>

#include "core/call_record.h"

// What the notes need of a received popnote: the note's title (the caller's
// label) and its text.
struct ReceivedNote {
  std::string title;
  std::string text;
};

// The end of the title of a note that travelled encrypted (CF_SEALED_CALL).
// A caller's label that ends so on a plain call loses it, so that only an
// encrypted note shows it; replies and file names leave it out.
constexpr const char* NOTE_SEALED_CAPTION = " (received encrypted)";

// The title without NOTE_SEALED_CAPTION.
std::string note_title_caller(const std::string& title);

// Copies everything the note needs out of the record, then frees the
// record's text and sets `mesg` to none. From that moment on the answering
// thread may go on and release the record, so it is not touched again.
// False (the record left alone) when there is no record or no text.
bool popnote_take(CallRecord* record, ReceivedNote* note);

// The block put before a received note's text: the date line, CR LF, as many
// "-" as the date line has characters, CR LF; just CR LF without a date line.
std::string note_date_block(const char* date_line);
