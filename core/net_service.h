// Socket errors in the user's words, and ports by service name: what the
// command line and every network helper share.
#pragma once
#include <cstddef>
#include <cstdint>

// The user's words for a Windows Sockets error number; unknown numbers read
// "Winsock Error:<n>" from a buffer of the calling thread.
const char* net_error_text(int code);

// The port of a number or TCP service name (host order), or 0 (reported)
// when unknown.
uint16_t net_service_port(const char* text);

// Splits a server setting "host" or "host:port" (SmtpServer, Pop3Server,
// DynaServ) into the host name and the port, `default_port` when none is
// given. False when the host is empty or does not fit `capacity`, or the port
// is not a number from 1 to 65535.
bool net_server_address(const char* setting, uint16_t default_port, char* host, size_t capacity, uint16_t* port);
