// Setting up a call record and splitting its target text.
#include <cstring>

#include "calls/net.h"

// The record's layout is shared with the debug dump; on the 32-bit program it
// is 716 bytes.
static_assert(sizeof(void*) != 4 || sizeof(CallRecord) == 716, "CallRecord layout");

static constexpr int HOST_MAX = CALL_HOST_SIZE - 1;

void call_record_init(CallRecord* record) {
  memset(record, 0, sizeof *record);
  record->sign = CALL_SIGN;
  record->port = VESK_DEFAULT_PORT;
  record->opts = CF_PRIVACY;
  // Zero could be a real socket, so the memset alone would not mark the record as unconnected;
  // early_text_absorb tests for -1.
  record->sock = -1;
}

void call_record_answered(CallRecord* record, int32_t sock, const CallAddress* peer, int32_t now) {
  call_record_init(record);
  record->sock = sock;
  record->time = now;
  if (peer) record->addr = *peer;
  // The port is in network order, high byte first: bytes 0x1F 0x90 give 8080. Without a peer the
  // address is still zeroed, so the port becomes 0, not the default.
  const unsigned char* port = reinterpret_cast<const unsigned char*>(&record->addr.port);
  record->port = static_cast<uint16_t>((port[0] << 8) | port[1]);
  record->opts = CF_INCOMING;
}

bool call_parse_target(CallRecord* record) {
  record->host[0] = '\0';
  char text[CALL_TEXT_SIZE];
  size_t length = strnlen(record->call, CALL_TEXT_SIZE - 1);
  memcpy(text, record->call, length);
  text[length] = '\0';
  size_t end = strcspn(text, ":+");
  if (end > length) end = length;
  size_t at = strcspn(text, "@");

  // Only ':' brings a port; after '+', or a ':' followed by a blank or nothing, the record keeps
  // the port it had.
  if (end < length && text[end] == ':') {
    char next = end + 1 < length ? text[end + 1] : '\0';
    if (next != '\0' && next != ' ' && next != '\t') {
      record->port = net_service_port(text + end + 1);
    }
  }

  // "bob@host:79" has at 3 and end 8, so the host is the 4 bytes from 4. Without '@', at is the
  // text's length and the host starts at 0.
  size_t start = at < end ? at + 1 : 0;
  size_t host_length = end - start;
  if (host_length > static_cast<size_t>(HOST_MAX)) return false;
  memcpy(record->host, text + start, host_length);
  record->host[host_length] = '\0';
  return true;
}
