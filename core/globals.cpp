/*
 * Holds the one definition of each process-wide variable with its starting value: default port,
 * relative settings path, zero counters, chat accepted, window handles still null.
 */
#include "core/globals.h"

const char* const VESK_VERSION = "1.42";
const char* const VESK_PROTOCOL = "0002";

char ini_path[261] = "Vesk.ini";
uint16_t listen_port = VESK_DEFAULT_PORT;
int minimize_mode = 0;
char login_name[64] = "NoLoginName";

std::atomic<int> active_calls{0};
std::atomic<int> messages_received{0};
std::atomic<int> messages_seen{0};
std::atomic<int> shutting_down{0};

bool in_tray = false;
std::atomic<bool> accepting_chat{true};

UiWindow main_window = nullptr;
UiWindow messages_window = nullptr;
UiWindow log_window = nullptr;
