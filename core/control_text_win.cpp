#include "core/control_text_win.h"

#include <vector>

#include "core/wide_text_win.h"

namespace {

std::string item_text(HWND control, int index, UINT length_message, UINT text_message) {
  if (!control || index < 0) return std::string();
  const LRESULT length = SendMessageW(control, length_message, static_cast<WPARAM>(index), 0);
  if (length <= 0) return std::string();  // also LB_ERR and CB_ERR
  std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got =
      SendMessageW(control, text_message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  if (got <= 0) return std::string();
  return ansi_from_wide(text.data(), static_cast<int>(got < length ? got : length));
}

}  // namespace

std::string list_item_text(HWND list, int index) { return item_text(list, index, LB_GETTEXTLEN, LB_GETTEXT); }

std::string combo_item_text(HWND combo, int index) { return item_text(combo, index, CB_GETLBTEXTLEN, CB_GETLBTEXT); }
