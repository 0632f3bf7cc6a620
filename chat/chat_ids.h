// Resource ids of the chat's dialogs (templates in chat/chat.rc).
#pragma once

#define IDD_PASSWORD 429
#define IDC_PASSWORD_PROMPT 5330
#define IDC_PASSWORD_FIELD 5331

// Controls of the chat window (dialog 301) that the chat wire reaches.
#define IDC_CHAT_LOCAL 1000
#define IDC_CHAT_REMOTE 1002
#define IDC_CHAT_STATUS 1003
