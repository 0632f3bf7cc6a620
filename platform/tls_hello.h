// Reads the first bytes a server answered a client hello with: the version
// its hello picked tells a server that speaks only older versions of TLS
// from other failures, when the platform's TLS does not say which it was.
#pragma once
#include <cstdint>

// How many of the server's first bytes the reading needs.
constexpr int TLS_HELLO_PEEK = 11;

// The version the server's hello picked (0x0301 TLS 1.0 ... 0x0303 TLS 1.2,
// which TLS 1.3 also names there), or 0 when the answer does not start with
// a server hello.
int tls_hello_version(const uint8_t* answer, int length);
