// What the listener has to say goes to the call log, never into a box: a
// thread that accepts callers must not wait for a person.
#pragma once

// Writes "Vesk server WARNING: <text>" to the log. Repeats within a few
// seconds are counted and reported together with the next note that goes out.
void listener_note(const char* text);
