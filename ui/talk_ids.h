// The open-connection dialog (305). Its action buttons' ids are the actions
// placing a call carries out (calls/place_port.h). Plain defines: the
// resource script includes this file too.
#pragma once
#include "core/core_ids.h"

#define IDD_TALK 305
#define TALK_STATUS 5010    // progress and results of an action
#define IDC_HELP_MODE 5138  // "?": context-help mode
#define IDC_RECENT 5257     // the list radios: recent calls, address book, mailbox
#define IDC_ADDRESSES 5258
#define IDC_MAILBOX 5259
#define IDC_ADDRESS_EDIT 5244  // "...": the address-book editor
#define TALK_TO 1006
#define IDC_EDITOR 5011  // the subject button: edit the text externally
#define TALK_TEXT 5014
#define BTN_CHAT 5004
#define BTN_MESSAGE 5005
#define BTN_POPNOTE 5002
#define BTN_EMAIL 5003
#define BTN_DYNAPOST 5009
#define BTN_CANCEL 5286  // shown in place of the action buttons while one runs
#define IDC_CLOSE 8      // the close request from the system menu
