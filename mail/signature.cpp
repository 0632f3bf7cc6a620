/*
 * Appends the signature file named in the settings to a text buffer, on a line of its own, if it
 * fits whole.
 */
#include <cstdio>
#include <cstring>

#include "calls/mail_port.h"
#include "core/settings.h"
#include "platform/sys.h"

void signature_append(char* text, int capacity) {
  const std::string name = settings_text(SignFil);
  if (!text || capacity <= 0 || name.empty()) return;
  const long long size = sys_file_size(name.c_str());
  if (size < 0) return;
  const long long length = static_cast<long long>(strlen(text));
  // The 2 is for CR LF and >= keeps a byte for the NUL: with capacity 100 and a 40-byte file, 57
  // characters pass, 58 do not.
  if (length + size + 2 >= capacity) return;
  FILE* file = fopen(name.c_str(), "rb");
  if (!file) return;
  size_t at = static_cast<size_t>(length);
  if (at == 0 || text[at - 1] != '\n') {
    text[at++] = '\r';
    text[at++] = '\n';
  }
  // Room was checked above; read at most the size seen then.
  at += fread(text + at, 1, static_cast<size_t>(size), file);
  text[at] = '\0';
  fclose(file);
}
