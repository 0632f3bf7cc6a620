// Dialog 421, the address-book editor, and its controls. Plain defines: the
// resource script includes this file too.
#pragma once

#define IDD_ADDRESS_BOOK 421

#define IDC_BOOK_ENTRIES 5235  // sorted drop-down combo box: the entries
#define IDC_BOOK_NUMBER 5245   // "(entry number %d)" / "(this is a new entry)"
#define IDC_BOOK_LOGIN 5236
#define IDC_BOOK_HOST 5237
#define IDC_BOOK_NAME 5238
#define IDC_BOOK_MAIL 5239
#define IDC_BOOK_PORT 5243
#define IDC_BOOK_UPDATE 5241
#define IDC_BOOK_ADD 5242
#define IDC_BOOK_CLEAR 5248
#define IDC_BOOK_DELETE 5240
#define IDC_BOOK_ENTER 5250   // hidden default button: the Enter key
#define IDC_BOOK_STATUS 5264  // status line for hover tips
