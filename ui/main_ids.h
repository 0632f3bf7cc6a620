// Dialog 307 (the main window) and its controls. Plain defines: the resource
// script includes this file too.
#pragma once
#include "core/core_ids.h"

#define IDD_MAIN 307

#define IDC_MAIN_IDENTITY 5001  // multi-line button: identity, dynamic DNS
#define IDC_MAIN_TALK 2031
#define IDC_MAIN_TALK_LABEL 5006
#define IDC_MAIN_MESSAGES 2033
#define IDC_MAIN_MESSAGES_LABEL 5008
#define IDC_MAIN_LOG 2035
#define IDC_MAIN_LOG_LABEL 5019
#define IDC_MAIN_SETUP 2032
#define IDC_MAIN_SETUP_LABEL 5007
#define IDC_MAIN_ABOUT 5144
#define IDC_MAIN_ABOUT_LABEL 5280
#define IDC_MAIN_AVAILABLE 2034  // auto check box: accepting chat requests
#define IDC_MAIN_VERSION 5088
#define IDC_MAIN_HELP 5116  // "?": context-help mode

#define IDM_MAIN_TRAY 5012  // system/tray menu: the System Tray option

#define IDT_MAIN_REFRESH 1  // the one-second refresh timer
#define ID_TRAY_ICON 32768
