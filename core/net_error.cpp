// The user's words for the Windows Sockets error numbers.
#include <cstdio>

#include "core/net_service.h"

namespace {

// One row of the table below. The text is a string literal, so net_error_text can hand out the
// pointer itself, valid for the whole run.
struct ErrorText {
  int code;
  const char* text;
};

// The rows are scanned from the top and the first match wins. Each code stands here once, so the
// order of rows does not change an answer.
const ErrorText kErrorTexts[] = {
    {0, "No error."},
    {10004, "The call was cancelled.\nThis can be caused by\na short response time,\nor\nYou interrupted the process"},
    {10013, "The requested address is a broadcast address"},
    {10022, "The socket is not bound to an address"},
    {10024, "The maximum number of sockets has exceeded"},
    {10036, "A blocking call is in progress"},
    {10038, "Invalid socket descriptor"},
    {10047, "Address family not supported by protocol\nYou need to have TCP/IP installed"},
    {10048, "The specified address is already in use"},
    {10049, "The specified address is not available\nfrom the local machine"},
    {10050, "The network subsystem has failed"},
    {10051, "Network cannot be reached from this host at this time"},
    {10052, "The connection must be reset"},
    {10053, "The virtual circuit was aborted due to timeout or other failure"},
    {10054, "The virtual circuit was reset by the remote side"},
    {10055, "No buffer space is available"},
    {10056, "The socket is already connected"},
    {10057, "The socket is not connected"},
    {10058, "The socket has been shut down"},
    {10060, "Attempt to connect timed out without establishing a connection"},
    {10061,
     "The connection attempt was refused.\nVesk is not running on the remote site\nor\nVesk is answering on a "
     "different port."},
    {10065, "Host Unreachable, No route to host, probably offline."},
    {10093, "Successful WSAStartup not yet performed"},
    {11001, "Authoritative Answer: Host not found"},
    {11002, "Non-Authoritative: Host not found, or SERVERFAIL"},
    {11003, "Non recoverable errors, FORMERR, REFUSED, NOTIMP"},
    {11004, "Valid name, no data record of requested type"},
};

}  // namespace

// Never gives null. The text of an unknown code is overwritten by the next unknown code on the
// same thread and ends with that thread, so copy it to keep it. Code 10035, for example, has no
// row and reads "Winsock Error:10035".
const char* net_error_text(int code) {
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return e.text;
  // Unknown codes are spelled out in a buffer of the calling thread.
  thread_local char unknown[32];
  // The longest result is 14 characters of words, 11 of "-2147483648" and the terminator: 26 of
  // the 32 bytes.
  snprintf(unknown, sizeof unknown, "Winsock Error:%d", code);
  return unknown;
}
