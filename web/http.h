// The built-in web server.
#pragma once
#include <atomic>

// The server's state: 0 stopped, 1 running, 2 shutting down.
extern std::atomic<int> http_state;

// Starts the web listener on HttpPort: its thread opens the port (failures
// are reported there) and starts the request threads. 0 when started (or
// already running), -1 when the thread could not be made.
int http_listener_start();

// Follows a change of ServerHttp (or HttpPort) made by Setup, given the
// ServerHttp value before the change: stops the server at once when bit 0x01
// was cleared (its port is closed before this returns); starts it when the
// bit was set, or when it is set but the server is not running or runs on
// another port ("Can not start thread!", caption "Vesk HTTP Server FATAL
// error", when that fails). 0, or -1 when a start failed.
int http_apply_setting(int old_server_http);
