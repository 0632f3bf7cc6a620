// Texts of the chat window: its caption, the disconnected caption, the call
// time report and the file names it proposes.
#pragma once
#include <cstdint>

#include "core/call_record.h"

// "<<< call (address)" for a call this side answered, ">>> call (address)"
// for one it placed; the address is the partner's dotted address.
void chat_caption(const CallRecord* record, char* out, int capacity);

constexpr const char* CHAT_DISCONNECTED = "Disconnected ";
constexpr int CHAT_CAPTION_KEPT = 242;  // characters of the old caption kept behind the prefix

// The caption with "Disconnected " in front (a caption that has it already
// stays as it is).
void chat_disconnected_caption(const char* caption, char* out, int capacity);

// The call-time report: the seconds shown and the line under them, by whether
// the socket is open and whether the timer was stopped (time then holds the
// duration).
struct ChatCallTime {
  long seconds;
  const char* note;  // "Timer is active", "Timer is stopped" or "Timer is innacurate"
};
ChatCallTime chat_call_time(uint32_t opts, bool socket_open, int32_t time_field, int64_t now);
// "\nTime for this call\n\n%02ld:%02ld:%02ld\n\n%s"
void chat_call_time_text(const ChatCallTime& t, char* out, int capacity);

// The transcript file proposed for a pane: the folder of the messages file
// (or "C:\TMP\"), "Local__" or "Remote_", the call text up to its first "+"
// or ":", and ".txt". Characters that a file name cannot hold become "_".
void chat_transcript_name(const char* messages_file, const char* call, bool local, char* out, int capacity);

constexpr const char* CHAT_RECORDING_PROPOSED = "c:\\tmp\\chatlog.txt";

// A colour setting as decimal text; empty or no number gives the default.
uint32_t chat_colour_setting(const char* text, uint32_t fallback);
constexpr uint32_t CHAT_LOCAL_BACKGROUND = 128;        // dark red (0x00BBGGRR)
constexpr uint32_t CHAT_REMOTE_BACKGROUND = 0xA00000;  // dark blue
constexpr uint32_t CHAT_TEXT_WHITE = 0xFFFFFF;
