// The built-in web server.
#pragma once

// Starts the web listener thread; 0 when started, -1 when it could not be made.
int http_listener_start();
