// Control ids of the core's dialogs (templates in core/core.rc).
#pragma once
#include "core/icon_ids.h"

#define IDD_REPORT 422
#define IDD_QUESTION 400
#define IDD_HELP_POPUP 306

#define IDC_REPORT_TEXT 5022
#define IDC_REPORT_ICON 5277
#define IDC_REPORT_OH 5274
#define IDC_HELP_CENTRED 5100
#define IDC_HELP_LEFT 5101

// Controls that many dialogs share.
#define IDC_STATUS_LINE 5264  // the status line for hover tips
#define IDC_PORT_LABEL 5315   // the listening port, empty on the default port
