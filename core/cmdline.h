// The program's command line and the address files it may name.
#pragma once
#include "core/call_record.h"

// Reads the argument text after the program name. Sets listen_port (always:
// 54637 unless /p says otherwise), ini_path (/i) and minimize_mode (/v), and
// returns the call request that /t /c /m /n /e /d or an address file ask for,
// or nullptr. When memory ran short on the way, *no_memory (if given) is set
// to 1 and nullptr results; the caller tells the user.
CallRequest* parse_command_line(const char* args, int* no_memory = nullptr);

// Reads an address file (".ves" or ".vesk", any case): its first line is the
// target, the rest of the file the text. A kind-0 request, or nullptr for a
// wrong extension, a missing, unreadable or too large (31,998 bytes or more)
// file, or when memory ran short (then *no_memory is set to 1).
CallRequest* read_address_file(const char* path, int* no_memory = nullptr);

// Address files must stay below this size plus two.
constexpr long long ADDRESS_FILE_LIMIT = 32000;
// The first line of an address file is read up to this many characters.
constexpr int ADDRESS_LINE_MAX = 278;
