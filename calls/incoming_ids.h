// The incoming-call dialog (302). Its buttons' ids are also the dialog's
// outcomes, which the answering code acts on. Plain defines: the resource
// script includes this file too.
#pragma once
#include "core/core_ids.h"

#define IDD_INCOMING 302

#define ANSWER_CHAT 2000
#define ANSWER_DENY 2001  // hidden: the close box
#define IDC_CALLER 2002
#define IDC_INCOMING_REPLY1 2011  // the three short-reply fields
#define IDC_INCOMING_REPLY2 2012
#define IDC_INCOMING_REPLY3 2013
#define ANSWER_REPLY1 2021  // the buttons that send them
#define ANSWER_REPLY2 2022
#define ANSWER_REPLY3 2023
#define ANSWER_TIMEOUT 5015  // hidden: nobody answered
#define ANSWER_TAKE_MESSAGE 5017
#define ANSWER_TAKE_NOTE 5018
