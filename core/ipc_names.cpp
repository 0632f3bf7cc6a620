// Names derived from the listening port, so that copies on different ports
// never meet and copies on the same port always do.
#include <cstdio>

#include "core/ipc.h"

void ipc_mutex_name(char* buffer, int capacity, unsigned port) {
  if (buffer && capacity > 0) snprintf(buffer, static_cast<size_t>(capacity), "VeskMutex%u", port);
}

void ipc_window_name(char* buffer, int capacity, unsigned port) {
  if (buffer && capacity > 0) snprintf(buffer, static_cast<size_t>(capacity), "Vesk:ipc:%u", port);
}
