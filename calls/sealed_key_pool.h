// The RSA key pair a sealed exchange offers, made ahead of time: making one
// takes a good part of a second under Wine, which would otherwise be in
// every exchange. One key waits, made on a thread of its own; each is used
// once, and the next is made as soon as it is taken.
#pragma once
#include <cstdint>

#include "platform/keywrap.h"

// A fresh key pair and its modulus: the one made ahead when it is ready,
// else one made now. The caller owns it (keywrap_free). Null when the
// platform failed.
KeywrapKey* sealed_key_take(uint8_t modulus[KEYWRAP_MODULUS_BYTES]);

// Starts making the first key (at start-up, so that even the first exchange
// finds one); harmless when one is ready or being made.
void sealed_key_prepare();
