// The call listener: accepts peer calls on listen_port, one answering thread each.
#pragma once

// Starts the listener thread; 0 when started, -1 when the thread could not be made.
int call_listener_start();
