/*
 * Collects the pane's undo, selection and clipboard state, turns the entries that
 * context_menu_items makes from it into a native popup menu, and runs that menu at the given
 * screen point. The chosen command goes back to the caller and is not posted to the pane.
 */
#include "core/context_menu_win.h"

#include <richedit.h>

#include "core/context_menu.h"

bool pane_has_selection(HWND pane) {
  CHARRANGE r{0, 0};
  SendMessageA(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r.cpMax != r.cpMin;
}

int context_menu_track(HWND pane, POINT at, bool wraps, const char* letters, const char* header) {
  ContextMenuState state;
  state.can_undo = SendMessageA(pane, EM_CANUNDO, 0, 0) != 0;
  state.has_selection = pane_has_selection(pane);
  state.clipboard_text = IsClipboardFormatAvailable(CF_TEXT) != 0;
  state.wraps = wraps;
  HMENU menu = CreatePopupMenu();
  if (!menu) return 0;
  HBITMAP bitmap = nullptr;
  for (const ContextMenuItem& item : context_menu_items(letters, header, state)) {
    switch (item.kind) {
      case ContextMenuItem::HEADER:
        bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(item.id));
        if (bitmap) AppendMenuA(menu, MF_BITMAP | MF_DISABLED, 0, reinterpret_cast<LPCSTR>(bitmap));
        break;
      case ContextMenuItem::SEPARATOR:
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        break;
      case ContextMenuItem::ITEM:
        AppendMenuA(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED) | (item.checked ? MF_CHECKED : 0),
                    static_cast<UINT_PTR>(item.id), item.text);
        break;
    }
  }
  const int chosen = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, pane, nullptr));
  DestroyMenu(menu);
  // A menu does not own the bitmap of an MF_BITMAP item, so it is deleted separately, once the
  // menu that draws it is gone.
  if (bitmap) DeleteObject(bitmap);
  return chosen;
}
