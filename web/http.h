// The built-in web server.
#pragma once
#include <atomic>

// The server's state: 0 stopped, 1 running, 2 shutting down.
extern std::atomic<int> http_state;

// Starts the web listener thread on HttpPort; 0 when started, -1 when it
// could not be made.
int http_listener_start();

// Follows a change of ServerHttp made by Setup, given the value before the
// change: stops the server at once when bit 0x01 was cleared, starts it when
// it was set ("Can not start thread!", caption "Vesk HTTP Server FATAL error",
// when that fails). 0, or -1 when a start failed.
int http_apply_setting(int old_server_http);
