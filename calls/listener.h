// The call listener: accepts peer calls on listen_port, one answering thread each.
#pragma once
#include <cstdint>

// Starts the listener thread; 0 when started, -1 when the thread could not be
// made (reported) or a listener runs already.
int call_listener_start();

// While held, the listener sets up its socket but serves no one: callers wait
// in the socket's queue. Start-up holds it until the windows that answering a
// call writes to exist, so the port is open as soon as the main window shows.
void call_listener_hold();
void call_listener_release();

// The listener's thread body: sets up the listening socket on listen_port
// (failures are reported and end it), then accepts until shutting_down is set
// or call_listener_stop is called.
void call_listener();

// The port the listener is bound to (useful with listen_port 0), 0 while it
// is not listening.
uint16_t call_listener_port();

// True when the listener could not set up its socket (the port is taken or
// not permitted, say): this copy is not accepting calls.
bool call_listener_failed();

// True while a listener thread runs (it may still be setting up).
bool call_listener_running();

// Asks the listener to stop and waits up to `timeout_ms` for it to end; true
// when it has ended. Calls being answered go on.
bool call_listener_stop(int timeout_ms);
