// The callee's reply lines of the call protocol, shared by the answering and
// the calling side so that both always speak the same words.
#pragma once

constexpr const char* LINE_SEND_MESSAGE = "Veskd: send your message now, use '.' alone on a line to end.\r\n";
constexpr const char* LINE_SEND_POPNOTE = "Veskd: send your popnote now, use '.' alone on a line to end.\r\n";
constexpr const char* LINE_RECEIVED = "Veskd: message received OK.\r\n";
constexpr const char* LINE_WILL_CHAT = "Veskd: will chat, please wait.\r\n";
constexpr const char* LINE_READY = "Veskd: Ready to chat now.\r\n";
