/*
 * Picks the user's editor, builds its command line and runs it through run_and_wait; without a
 * file name a report box is shown instead.
 */
#include "core/editor.h"

#include <cstdio>
#include <cstring>

#include "core/tips.h"
#include "core/ui_port.h"
#include "platform/sys.h"

const char* editor_program() {
  const char* names[] = {"VISUAL", "EDITOR"};
  for (const char* name : names) {
    const char* value = sys_getenv(name);
    if (value && *value) return value;
  }
  return "notepad";
}

size_t editor_command(const char* editor, const char* file, char* out, size_t capacity) {
  if (!editor || !file || !out || capacity == 0) return 0;
  bool quote = strchr(file, ' ') != nullptr && file[0] != '"';
  int n = snprintf(out, capacity, quote ? "%s \"%s\"" : "%s %s", editor, file);
  // snprintf returns the length it wanted to write, so a value at or above the capacity means the
  // text was cut. The buffer is then emptied so that a shortened command is never run.
  if (n < 0 || static_cast<size_t>(n) > EDITOR_COMMAND_LIMIT || static_cast<size_t>(n) >= capacity) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n);
}

void edit_external(UiWindow owner, const char* file) {
  if (!file || !*file) {
    char text[1024];
    tips_lookup(nullptr, TIP_EDITOR_NO_FILE, text, sizeof text);
    alert_box(TEMPLATE_REPORT, owner, 0, nullptr, text);
    return;
  }
  char command[EDITOR_COMMAND_LIMIT + 1];
  if (editor_command(editor_program(), file, command, sizeof command) == 0) return;
  run_and_wait(owner, command);
}
