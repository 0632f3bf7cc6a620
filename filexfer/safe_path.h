// Turning the names in a sender's list into local names that stay inside the
// receiver's Copy To folder, whatever the sender wrote.
#pragma once
#include <cstddef>

// True for a component that names no file: empty, or only dots and blanks
// ("", ".", "..", "...", ". .", ...). Such components are dropped.
bool safe_component_dropped(const char* component, size_t length);

// Writes the local form of one component: control characters and
// : * ? " < > | \ / become "_", trailing dots and blanks go (Windows would
// drop them), a reserved device name (CON, NUL, AUX, PRN, COM1-COM9,
// LPT1-LPT9, with or without an extension) gets a leading "_", and a name
// left empty becomes "_". Returns the length, or 0 when it does not fit.
size_t safe_component(const char* component, size_t length, char* out, size_t capacity);

// True when target is `folder` followed by a relative path whose components
// are all plain names: no empty, "." or ".." component, no drive colon, no
// leading separator. Both separators count.
bool safe_path_below(const char* folder, const char* target);
