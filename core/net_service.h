// Socket errors in the user's words, and ports by service name: what the
// command line and every network helper share.
#pragma once
#include <cstdint>

// The user's words for a Windows Sockets error number; unknown numbers read
// "Winsock Error:<n>" from a buffer of the calling thread.
const char* net_error_text(int code);

// The port of a number or TCP service name (host order), or 0 (reported)
// when unknown.
uint16_t net_service_port(const char* text);
