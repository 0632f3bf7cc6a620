// Dialog 300, the About box, and its controls. Plain defines: the resource
// script includes this file too.
#pragma once

#define IDD_ABOUT 300

#define IDC_ABOUT_SOCK_LABELS 5281
#define IDC_ABOUT_SOCK_VALUES 5278
#define IDC_ABOUT_VESK_LABELS 5310
#define IDC_ABOUT_VESK_VALUES 5311
#define IDC_ABOUT_IP_BUTTON 5314  // flat button: looks up the local host
#define IDC_ABOUT_IP_VALUES 5313
#define IDC_ABOUT_CONTACT 1004
#define IDC_ABOUT_HOME 1005
#define IDC_ABOUT_README 5316
#define IDC_ABOUT_REFRESH 5329
#define IDC_ABOUT_DEBUG 5309   // hidden and disabled
#define IDC_ABOUT_PORT 5315    // listening port unless the default
#define IDC_ABOUT_STATUS 5264  // status line for hover tips
