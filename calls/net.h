// Network helpers: every byte of every call goes through these.
#pragma once
#include "calls/call_record.h"
#include "core/globals.h"

// net_recv mode bits
constexpr int NET_BULK = 1;
constexpr int NET_LINE = 2;
constexpr int NET_STRIP = 4;

void call_record_init(CallRecord* record);
int call_parse_target(CallRecord* record);
int net_connect_call(CallRecord* record);
int net_recv(int32_t* sock, char* buffer, int capacity, int mode, int pump, int timeout_seconds);
int net_poll(int32_t* sock);
int net_send_text(int32_t* sock, const char* text);
void net_close(int32_t* sock);
const char* net_error_text(int code);
uint32_t net_local_address(UiWindow window);
uint16_t net_service_port(const char* text);
