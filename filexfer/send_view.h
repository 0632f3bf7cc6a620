// What the sending loop shows in its dialog (304). The dialog's window file
// implements these; native tests record them.
#pragma once
#include <cstdint>

#include "core/globals.h"

struct SendJob;

// 5046, the status.
void send_view_status(UiWindow dialog, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// 5047, 5049, 5048 and 5051 from the job's counters.
void send_view_counters(UiWindow dialog, const SendJob* job);
// 5045, "%s (%s)": host name and dotted address.
void send_view_peer(UiWindow dialog, const SendJob* job);
// 5041: a new range (position 0), or a position.
void send_view_progress_range(UiWindow dialog, uint32_t maximum);
void send_view_progress_pos(UiWindow dialog, uint32_t position);
// 5052, the rate line.
void send_view_rate(UiWindow dialog, uint32_t file_rate, uint32_t seconds_left);
