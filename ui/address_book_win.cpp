// The address-book editor (dialog 421): reads the book into a sorted combo
// box, lets the user split, join, add, update and delete entries, and writes
// the book back on Ok. While an editor holds the book for writing, the file
// carries the read-only attribute (which other copies honour) and the editor
// holds a named mutex keyed by the book's path, which dies with its process:
// a read-only book that nobody holds was left by an editor that ended
// without closing, or made read-only by the user, so the editor asks.
#include "ui/address_book_win.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/call_record.h"
#include "core/control_text_win.h"
#include "core/icon_ids.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "ui/address_book.h"
#include "ui/address_book_ids.h"

namespace {

// BOOK_WRITABLE goes together with a held lock. In the other two states the list can still be
// edited, but Ok stores nothing in the file.
enum BookState { BOOK_NO_FILE, BOOK_READ_ONLY, BOOK_WRITABLE };

struct BookEditor {
  char* caller;           // the caller's 280-byte buffer
  HANDLE lock = nullptr;  // held while this editor holds the book for writing
  BookState state = BOOK_NO_FILE;
  // The book's file, taken when the editor opens: its lock, read-only mark
  // and writes stay on that file even when Setup names another meanwhile.
  std::string path;
};

BookEditor* editor_of(HWND dialog) { return window_state<BookEditor>(dialog); }

HWND combo_of(HWND dialog) { return GetDlgItem(dialog, IDC_BOOK_ENTRIES); }

// A wrapper is needed because lstrcmpiA has the Windows calling convention, which on 32-bit builds
// differs from that of AddressCompare.
int system_compare(const char* a, const char* b) { return lstrcmpiA(a, b); }

bool book_missing(const char* path) {
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Reading step 2: false when there is no book to read.
bool book_ensure_exists(HWND dialog, const char* path) {
  if (path[0] == '\0') return false;
  if (!book_missing(path)) return true;
  if (askf(dialog, ICON_SETUP, nullptr, "Ok to create New Address Book?\n\"%s\"", path) != ID_YES) return false;
  FILE* file = fopen(path, "wb");
  if (!file) return false;
  fclose(file);
  return true;
}

void set_read_only(const char* path, bool on) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  attributes = on ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  SetFileAttributesA(path, attributes);
}

// The mutex of this book, or null when another editor holds it.
HANDLE take_book_lock(const char* path) {
  char full[MAX_PATH];
  if (!GetFullPathNameA(path, sizeof full, full, nullptr)) snprintf(full, sizeof full, "%s", path);
  char name[64];
  address_lock_name(full, name, sizeof name);
  HANDLE lock = CreateMutexA(nullptr, FALSE, name);
  if (lock && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(lock);
    return nullptr;
  }
  return lock;
}

// Reading step 4: read only, or writable with the lock taken.
BookState book_lock(HWND dialog, BookEditor* editor) {
  const char* path = editor->path.c_str();
  HANDLE lock = take_book_lock(path);
  if (!lock) return BOOK_READ_ONLY;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    const int answer = askf(dialog, ICON_SETUP, "Vesk Address Book",
                            "The address book\n\"%s\"\nis read-only, but no Vesk editor has it open.\n"
                            "It may have been left locked by a program that ended.\n\n"
                            "Take it back for editing?",
                            path);
    if (answer != ID_YES) {
      CloseHandle(lock);
      return BOOK_READ_ONLY;
    }
  }
  set_read_only(path, true);
  editor->lock = lock;
  return BOOK_WRITABLE;
}

void book_release(BookEditor* editor) {
  if (!editor->lock) return;
  if (!editor->path.empty()) set_read_only(editor->path.c_str(), false);
  CloseHandle(editor->lock);
  editor->lock = nullptr;
}

void fill_entries(HWND combo, std::vector<std::string>* entries) {
  address_book_sort_unique(entries, system_compare);
  size_t bytes = 0;
  // CB_INITSTORAGE wants the bytes of all strings with their terminators, hence one more for each
  // entry.
  for (const std::string& e : *entries) bytes += e.size() + 1;
  SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  SendMessageA(combo, CB_INITSTORAGE, entries->size(), bytes);
  // Already in the box's own order, so every entry lands at the end.
  for (const std::string& e : *entries) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
  SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
  // Switching redraw back on does not repaint what changed meanwhile, so the box is invalidated by
  // hand.
  InvalidateRect(combo, nullptr, TRUE);
}

BookState book_read(HWND dialog, BookEditor* editor) {
  const char* path = editor->path.c_str();
  if (!book_ensure_exists(dialog, path)) return BOOK_NO_FILE;
  std::vector<std::string> entries;
  if (!address_book_read(path, &entries)) {
    alertf(dialog, 0, nullptr, "Could not read addressbook\n%s", path);
    return BOOK_NO_FILE;
  }
  const BookState state = book_lock(dialog, editor);
  fill_entries(combo_of(dialog), &entries);
  return state;
}

std::string current_text(HWND dialog) {
  char text[CALL_TEXT_SIZE] = "";
  GetWindowTextA(combo_of(dialog), text, sizeof text);
  return text;
}

std::string field(HWND dialog, int id) {
  char text[ADDRESS_FIELD_CHARS + 1] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

int selected(HWND dialog) {
  const LRESULT index = SendMessageA(combo_of(dialog), CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

void refresh_selection_state(HWND dialog) {
  const int index = selected(dialog);
  if (index >= 0) {
    set_item_textf(dialog, IDC_BOOK_NUMBER, "(entry number %d)", index);
  } else {
    SetDlgItemTextA(dialog, IDC_BOOK_NUMBER, "(this is a new entry)");
  }
  // Delete and Update act on a list entry, so they are enabled only while one is selected.
  EnableWindow(GetDlgItem(dialog, IDC_BOOK_DELETE), index >= 0);
  EnableWindow(GetDlgItem(dialog, IDC_BOOK_UPDATE), index >= 0);
}

// Takes the text as an argument because during a selection change the box's edit part still shows
// the old one. All fields are emptied first, so nothing from the previous entry stays behind.
void split_text(HWND dialog, const std::string& text) {
  static const int fields[] = {IDC_BOOK_LOGIN, IDC_BOOK_HOST, IDC_BOOK_NAME, IDC_BOOK_MAIL};
  for (int id : fields) set_limited_text(dialog, id, ADDRESS_FIELD_CHARS, "");
  set_limited_text(dialog, IDC_BOOK_PORT, ADDRESS_PORT_CHARS, "");
  // Comes before the early return, so that the number and the buttons are also right for an empty
  // text.
  refresh_selection_state(dialog);
  if (text.empty()) return;
  const AddressFields f = address_fields_from_text(text.c_str());
  SetDlgItemTextA(dialog, IDC_BOOK_LOGIN, f.login.c_str());
  SetDlgItemTextA(dialog, IDC_BOOK_HOST, f.host.c_str());
  SetDlgItemTextA(dialog, IDC_BOOK_NAME, f.name.c_str());
  SetDlgItemTextA(dialog, IDC_BOOK_MAIL, f.mail.c_str());
  SetDlgItemTextA(dialog, IDC_BOOK_PORT, f.port.c_str());
}

}  // namespace

void address_entry_split(HWND dialog) { split_text(dialog, current_text(dialog)); }

void address_entry_join(HWND dialog, int position) {
  AddressFields f;
  f.login = field(dialog, IDC_BOOK_LOGIN);
  f.host = field(dialog, IDC_BOOK_HOST);
  f.port = field(dialog, IDC_BOOK_PORT);
  f.name = field(dialog, IDC_BOOK_NAME);
  f.mail = field(dialog, IDC_BOOK_MAIL);
  const std::string entry = address_text_from_fields(f);
  // Empty fields make no entry: Update then keeps the old one rather than
  // turning it into a blank line.
  if (entry.empty()) {
    MessageBeep(MB_OK);
    return;
  }
  HWND combo = combo_of(dialog);
  // The old entry goes before the search, which ignores letter case. Otherwise changing "Bob" to
  // "bob" would find the old entry and keep its spelling.
  if (position >= 0) SendMessageA(combo, CB_DELETESTRING, position, 0);
  LRESULT found =
      SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry.c_str()));
  // An entry already in the list is selected rather than added twice. In a sorted box CB_ADDSTRING
  // returns the place where the new entry landed, so both ways give the index to select.
  if (found == CB_ERR) found = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  SendMessageA(combo, CB_SETCURSEL, found, 0);
  // Splits the stored entry again, so the fields show what tidying and cutting made of the input.
  address_entry_split(dialog);
}

namespace {

bool write_book(HWND dialog, const char* path) {
  HWND combo = combo_of(dialog);
  const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  std::vector<std::string> entries;
  entries.reserve(count > 0 ? count : 0);
  for (int i = 0; i < count; i++) entries.push_back(combo_item_text(combo, i));
  const std::string bytes = address_book_format(entries);
  set_read_only(path, false);
  FILE* file = fopen(path, "wb");
  bool ok = file != nullptr;
  if (file) {
    ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = fclose(file) == 0 && ok;
  }
  if (!ok) {
    // Still ours: keep other editors out while this one stays open.
    set_read_only(path, true);
    alertf(dialog, 0, nullptr, "Could not write addressbook\n%s", path);
  }
  return ok;
}

void press_ok(HWND dialog, BookEditor* editor) {
  const LRESULT count = SendMessageA(combo_of(dialog), CB_GETCOUNT, 0, 0);
  if (!editor->path.empty() && count > 0) {
    const bool exists = book_ensure_exists(dialog, editor->path.c_str());
    if (editor->lock && !exists) {
      // The user declined to make the book again: write nothing, and keep
      // the edited list open so that it can still be saved or dropped.
      alertf(dialog, 0, nullptr, "The address book was not saved.\n%s", editor->path.c_str());
      return;
    }
    if (editor->lock && !write_book(dialog, editor->path.c_str())) return;
  }
  snprintf(editor->caller, CALL_TEXT_SIZE, "%s", current_text(dialog).c_str());
  EndDialog(dialog, IDOK);
}

void press_enter(HWND dialog) {
  HWND focus = GetFocus();
  HWND combo = combo_of(dialog);
  // The focus is normally on the combo box's inner edit control, hence the test of the parent. In
  // any other field Enter does nothing, rather than closing the dialog.
  if (focus != combo && GetParent(focus) != combo) return;
  address_entry_split(dialog);
  SetFocus(GetDlgItem(dialog, IDC_BOOK_HOST));
}

void combo_notified(HWND dialog, int code) {
  HWND combo = combo_of(dialog);
  if (code == CBN_SELCHANGE) {
    // The edit text follows the selection only after this notification.
    std::string text = combo_item_text(combo, selected(dialog));
    if (text.size() >= CALL_TEXT_SIZE) text.resize(CALL_TEXT_SIZE - 1);
    split_text(dialog, text);
  } else if (code == CBN_EDITCHANGE) {
    address_entry_split(dialog);
  }
}

bool command(HWND dialog, int id, int code) {
  BookEditor* editor = editor_of(dialog);
  switch (id) {
    case IDC_BOOK_ENTRIES:
      combo_notified(dialog, code);
      return true;
    case IDC_BOOK_UPDATE:
      if (selected(dialog) >= 0) address_entry_join(dialog, selected(dialog));
      return true;
    case IDC_BOOK_ADD:
      address_entry_join(dialog, -1);
      return true;
    case IDC_BOOK_CLEAR:
      // Empties the selection and the form only; the list keeps its entries.
      SendMessageA(combo_of(dialog), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      SetWindowTextA(combo_of(dialog), "");
      address_entry_split(dialog);
      return true;
    case IDC_BOOK_DELETE:
      if (selected(dialog) >= 0) {
        SendMessageA(combo_of(dialog), CB_DELETESTRING, selected(dialog), 0);
        address_entry_split(dialog);
      }
      return true;
    case IDC_BOOK_ENTER:
      press_enter(dialog);
      return true;
    case IDOK:
      if (editor) press_ok(dialog, editor);
      return true;
    case IDCANCEL:
      // Changes to the list are dropped here, since only press_ok writes the book.
      EndDialog(dialog, IDCANCEL);
      return true;
  }
  return false;
}

BOOL open_editor(HWND dialog, BookEditor* editor) {
  window_set_state(dialog, editor);
  HWND combo = combo_of(dialog);
  SendMessageA(combo, CB_LIMITTEXT, CALL_TEXT_SIZE - 1, 0);
  editor->state = book_read(dialog, editor);
  if (editor->state == BOOK_NO_FILE) SetWindowTextA(dialog, "Vesk Address Book (no file)");
  if (editor->state == BOOK_READ_ONLY) SetWindowTextA(dialog, "Vesk Address Book (read only)");
  const LRESULT found =
      SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(editor->caller));
  SendMessageA(combo, CB_SETCURSEL, found == CB_ERR ? static_cast<WPARAM>(-1) : found, 0);
  SetWindowTextA(combo, editor->caller);
  address_entry_split(dialog);
  return TRUE;
}

INT_PTR CALLBACK book_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return open_editor(dialog, reinterpret_cast<BookEditor*>(lparam));
    case WM_COMMAND:
      return command(dialog, LOWORD(wparam), HIWORD(wparam)) ? TRUE : FALSE;
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case WM_HELP:
    case WM_SETCURSOR:
      return dialog_help_message(dialog, message, wparam, lparam) ? TRUE : FALSE;
  }
  return FALSE;
}

}  // namespace

void address_book_edit(UiWindow owner, char* text) {
  if (!text) return;
  BookEditor editor;
  editor.caller = text;
  editor.path = settings_text(AddrFil);
  text[CALL_TEXT_SIZE - 1] = '\0';
  DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ADDRESS_BOOK), static_cast<HWND>(owner), book_proc,
                  reinterpret_cast<LPARAM>(&editor));
  // Every way out gives the book back.
  book_release(&editor);
}
