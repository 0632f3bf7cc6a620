// Dialog 435 (the DynDNS window) and its controls. Plain defines: the
// resource script includes this file too.
#pragma once

#define IDD_DYNDNS 435

#define IDC_DYNDNS_UPDATE 5347  // default button "Activate/Update" ("Automatic" in automatic mode)
#define IDC_DYNDNS_DEACTIVATE 5348
#define IDC_DYNDNS_CANCEL 5361  // hidden; shown while an update runs
#define IDC_DYNDNS_TIME 5366    // when the address was last checked and sent
#define IDC_DYNDNS_LIST 5349    // progress and the service's answer
#define IDC_DYNDNS_HELP 5116    // "?": context-help mode
#define IDC_DYNDNS_ICON 5357
#define IDC_DYNDNS_LINE1 5358
#define IDC_DYNDNS_LINE2 5359
#define IDC_DYNDNS_STATUS 5264  // hover-tip line

#define IDM_DYNDNS_TICK 5346  // posted by the timer: run an activation
#define IDT_DYNDNS 5          // the automatic check, every 60 s

#define IDI_DYNDNS_LOCK 434

// The main window's identity button, refreshed with the local address.
#define IDC_DYNDNS_MAIN_IDENTITY 5001
