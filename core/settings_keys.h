// The keys of section "Options" that settings_load and settings_save handle,
// as tables in the order they are read and written.
#pragma once
#include "core/settings.h"

enum class TextEncoding { plain, escaped, scrambled };

struct TextKey {
  const char* key;
  char* value;
  int capacity;  // bytes, NUL included
  const char* fallback;
  TextEncoding encoding;
  // For scrambled texts: the server and user names that mix the bytes.
  const char* server;
  const char* user;
  bool clear_fallback;  // a value not in scrambled form is the password in the clear
};

struct IntKey {
  const char* key;
  int* value;
  int fallback;
  bool flag;  // written as "1" or "0"
};

extern const TextKey SETTINGS_TEXTS[];
extern const int SETTINGS_TEXT_COUNT;
extern const IntKey SETTINGS_INTS[];
extern const int SETTINGS_INT_COUNT;

constexpr int FILE_BUF_MIN = 256;
constexpr int FILE_BUF_MAX = 32767;
constexpr int INTRO_HELP_ID = 12345;
constexpr int INTRO_SHOWN_UNTIL = 3;  // saves after which the introduction stops
constexpr const char* RECENT_FIRST = "127.0.0.1";

// Empties the recent list but for RECENT_FIRST at the top.
void recent_calls_reset();
// Replaces the whole recent list (under the list's lock).
void recent_calls_store(const char (*entries)[RECENT_CALL_SIZE]);
