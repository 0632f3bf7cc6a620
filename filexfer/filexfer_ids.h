// Resource ids of the file-transfer windows (templates in filexfer/filexfer.rc).
#pragma once

// The receive window.
#define IDD_RECEIVE 303
#define IDC_RECV_PEER 5036
#define IDC_RECV_HELP 5117
#define IDC_RECV_LIST 5044
#define IDC_RECV_TREE_TOGGLE 5059
#define IDC_RECV_COPY 5054
#define IDC_RECV_COUNT 5055
#define IDC_RECV_BYTES 5056
#define IDC_RECV_RATE 5057
#define IDC_RECV_FOLDER 5073
#define IDC_RECV_BROWSE 5074
#define IDC_RECV_GUIDE 5043
#define IDC_XFER_PROGRESS 5041
#define IDC_RECV_PERCENT 5129
#define IDC_RECV_TREE 5040
#define IDC_RECV_STATUS 5264
#define IDC_RECV_IDLE 5090

// The sending dialog.
#define IDD_SEND 304
#define IDC_SEND_PEER 5045
#define IDC_SEND_AVAILABLE 5047
#define IDC_SEND_SELECTED 5049
#define IDC_SEND_REMAINING 5048
#define IDC_SEND_SENT 5051
#define IDC_SEND_RATE 5052
#define IDC_SEND_STATUS 5046
#define IDC_SEND_START 5050
// The same value as IDCANCEL, so the standard dialog handling of Esc arrives as this button's
// command.
#define IDC_SEND_CANCEL 2

// Equals none of the ids above; the parentheses keep the minus sign with the number wherever the
// macro is expanded.
#define IDC_XFER_NONE (-1)
