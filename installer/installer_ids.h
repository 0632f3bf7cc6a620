// Dialog 101 of vesk-install and its controls. Plain defines: the resource
// script includes this file too.
#pragma once

#define IDD_INSTALL 101
#define IDI_INSTALL_CLASS 102   // the window class's icon
#define IDI_INSTALL_DIALOG 103  // the picture in the dialog

#define IDC_README_TEXT 1004
#define IDC_README_HTML 1006
#define IDC_FOLDER 1010  // shows the install folder
#define IDC_BROWSE 1001
#define IDC_START_MENU 1005  // check box: a Start-menu shortcut
#define IDC_START_MENU_PATH 1011
#define IDC_AUTOSTART 1002  // check box: a start-up shortcut
#define IDC_AUTOSTART_PATH 1012
#define IDC_TRAY 1003  // check box: start with " /v2"
#define IDC_INSTALL 1009
#define IDC_DONT_INSTALL 1008
#define IDC_STATUS 1013  // what the installation is waiting for
