/*
 * Breaks a time into local fields with localtime_s, which returns zero on success.
 */
#include "log/log_clock.h"

bool log_local_time(time_t when, struct tm* out) { return localtime_s(out, &when) == 0; }
