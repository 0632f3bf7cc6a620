// Dialog 429, "Password:": the prompt, a field of 32 characters, OK and Cancel.
#include <windows.h>

#include <cstring>

#include "chat/chat_ids.h"
#include "chat/chat_port.h"
#include "core/ui_win.h"

namespace {

// Lives on password_dialog's stack and reaches password_proc through the dialog's lparam. The
// pointer stays valid because the modal call returns only once the dialog has ended. The capacity
// counts the terminating NUL.
struct PasswordArgs {
  const char* prompt;
  char* password;
  int capacity;
};

// Volatile writes keep the compiler from dropping the clearing of a buffer that is not read again.
void wipe(char* text, size_t size) {
  volatile char* p = text;
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// Takes the typed text and leaves nothing of it in the field.
void take_password(HWND dialog, PasswordArgs* args) {
  char field[CHAT_PASSWORD_FIELD + 1];
  memset(field, 0, sizeof field);
  GetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, field, sizeof field);
  // Leaves room for the NUL: with a capacity of 9, twelve typed characters are cut to the first
  // eight.
  size_t n = strnlen(field, static_cast<size_t>(args->capacity - 1));
  memcpy(args->password, field, n);
  args->password[n] = '\0';
  wipe(field, sizeof field);
}

INT_PTR CALLBACK password_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* args = window_state<PasswordArgs>(dialog);
  switch (message) {
    case WM_INITDIALOG:
      args = reinterpret_cast<PasswordArgs*>(lparam);
      window_set_state(dialog, args);
      SetDlgItemTextA(dialog, IDC_PASSWORD_PROMPT, args->prompt);
      SendDlgItemMessageA(dialog, IDC_PASSWORD_FIELD, EM_LIMITTEXT, CHAT_PASSWORD_FIELD, 0);
      SetFocus(GetDlgItem(dialog, IDC_PASSWORD_FIELD));
      return FALSE;  // the focus is set
    case WM_COMMAND:
      if (!args) break;
      if (LOWORD(wparam) == IDOK) {
        take_password(dialog, args);
        SetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, "");
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        SetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, "");
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

int password_dialog(UiWindow owner, const char* prompt, char* password, int capacity) {
  // Guarantees room for at least the NUL, so capacity - 1 in take_password cannot go negative.
  if (!password || capacity <= 0) return 0;
  password[0] = '\0';
  PasswordArgs args{prompt ? prompt : "", password, capacity};
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PASSWORD), static_cast<HWND>(owner),
                                   password_proc, reinterpret_cast<LPARAM>(&args));
  // Cancel gives 0 and a dialog that could not be created gives 0 or -1; either way the caller
  // gets 0 and an empty password.
  if (result == 1) return 1;
  password[0] = '\0';
  return 0;
}
