// Local time for the headers of the log and the messages store, safe to call
// from any thread.
#pragma once
#include <ctime>

// Breaks a time into local calendar fields; false when it cannot.
bool log_local_time(time_t when, struct tm* out);
