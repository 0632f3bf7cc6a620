// Context menus, fonts, colours and wrapping of the chat panes, and saving
// them as settings.
#include "chat/chat_window_context_win.h"

#include <commdlg.h>
#include <richedit.h>

#include <cstdio>
#include <cstring>

#include "chat/chat_port.h"
#include "chat/chat_window_format.h"
#include "chat/chat_window_menu.h"
#include "chat/chat_window_texts.h"
#include "chat/chat_window_win.h"
#include "chat/chat_wire.h"
#include "chat/privacy.h"
#include "core/context_menu_win.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/ui_port.h"

// Sets the looks of the rich-edit panes and runs their pop-up menus. chat_apply_looks loads the
// stored formats and colours into the panes and into chat_background and chat_text_colour; the
// choosers then change a pane and its array entry together, and chat_save_settings writes the
// entries back. context_menu carries out what needs only the pane and returns the chosen id, so
// that chat_pane_context_menu can add Clear, Save and Wrap, which need the chat window. The sizes
// must match here because to_native copies one structure over the other byte for byte.
static_assert(sizeof(CHARFORMATA) == sizeof(ChatCharFormat), "LocalChr and RemotChr hold a CHARFORMATA");

namespace {

// These tables are indexed by pane, CHAT_PANE_LOCAL (0) first. Loading and saving share the keys,
// so a renamed key loses what users have stored under the old one.
const char* const FORMAT_KEY[2] = {"LocalChr", "RemotChr"};
const char* const BACKGROUND_KEY[2] = {"LocalBkg", "RemotBkg"};
const COLORREF DEFAULT_BACKGROUND[2] = {CHAT_LOCAL_BACKGROUND, CHAT_REMOTE_BACKGROUND};

CHARFORMATA to_native(const ChatCharFormat& f) {
  CHARFORMATA cf;
  memcpy(&cf, &f, sizeof cf);
  // The control tells the structure's version by cbSize, so it is set here whatever size the
  // copied bytes carried.
  cf.cbSize = sizeof cf;
  return cf;
}

// Ids without a case, such as Clear, Save, Wrap or 0 for no choice, change nothing here and are
// left to the caller of context_menu.
void perform(HWND owner, HWND pane, int id, COLORREF* background, COLORREF* text_colour) {
  switch (id) {
    case CTX_SELECT_ALL:
      SendMessageA(pane, EM_SETSEL, 0, -1);
      break;
    case CTX_BACKGROUND:
      pane_choose_background(owner, pane, background);
      break;
    case CTX_COPY:
      SendMessageA(pane, WM_COPY, 0, 0);
      break;
    case CTX_DELETE:
      // TRUE puts the deletion on the undo list, so that the Undo item can bring the text back.
      SendMessageA(pane, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
      break;
    case CTX_FONT:
      pane_choose_font(owner, pane, text_colour);
      break;
    case CTX_PASTE:
      SendMessageA(pane, WM_PASTE, 0, 0);
      break;
    case CTX_CUT:
      SendMessageA(pane, WM_CUT, 0, 0);
      break;
    case CTX_UNDO:
      SendMessageA(pane, EM_UNDO, 0, 0);
      break;
  }
}

void set_wrap(HWND pane, bool wraps) {
  // With no target device, a line width of 0 wraps the text at the window's edge and 1 turns
  // wrapping off.
  SendMessageA(pane, EM_SETTARGETDEVICE, 0, wraps ? 0 : 1);
  if (wraps) {
    EnableScrollBar(pane, SB_HORZ, ESB_DISABLE_BOTH);
    ShowScrollBar(pane, SB_HORZ, FALSE);
  } else {
    ShowScrollBar(pane, SB_HORZ, TRUE);
    EnableScrollBar(pane, SB_HORZ, ESB_ENABLE_BOTH);
  }
}

}  // namespace

int context_menu(HWND pane, POINT at, COLORREF* background, COLORREF* text_colour, bool wraps, const char* letters,
                 const char* header) {
  // A pane without a parent window becomes the owner of its own dialogs.
  HWND owner = GetParent(pane) ? GetParent(pane) : pane;
  const int chosen = context_menu_track(pane, at, wraps, letters, header);
  perform(owner, pane, chosen, background, text_colour);
  return chosen;
}

bool pane_choose_font(HWND owner, HWND pane, COLORREF* text_colour) {
  CHARFORMATA cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  SendMessageA(pane, EM_GETCHARFORMAT, 1 /* the selection */, reinterpret_cast<LPARAM>(&cf));
  LOGFONTA lf;
  memset(&lf, 0, sizeof lf);
  HDC dc = GetDC(pane);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(pane, dc);
  // yHeight is in twips, twentieths of a point, while LOGFONT wants device units: 200 twips are 10
  // points, or about 13 pixels at 96 dpi.
  lf.lfHeight = chat_logical_height(cf.yHeight, dpi);
  lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
  lf.lfStrikeOut = (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
  lf.lfCharSet = cf.bCharSet;
  lf.lfPitchAndFamily = cf.bPitchAndFamily;
  snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", cf.szFaceName);

  CHOOSEFONTA choose;
  memset(&choose, 0, sizeof choose);
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = owner;
  choose.lpLogFont = &lf;
  // The caller's tracked colour wins over the one read from the selection, which may differ from
  // it.
  choose.rgbColors = text_colour ? *text_colour : cf.crTextColor;
  choose.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE;
  choose.nSizeMin = 1;
  choose.nSizeMax = 1638;
  if (!ChooseFontA(&choose)) return false;

  // ChooseFont reports iPointSize in tenths of a point: 10 points arrive as 100.
  const ChatCharFormat chosen =
      chat_chosen_format(choose.iPointSize, choose.rgbColors, lf.lfCharSet, lf.lfPitchAndFamily, lf.lfFaceName,
                         lf.lfWeight >= FW_BOLD, lf.lfItalic != 0, lf.lfUnderline != 0, lf.lfStrikeOut != 0);
  CHARFORMATA apply = to_native(chosen);
  // SCF_ALL reformats the text already in the pane. If the control refuses, the function returns
  // before *text_colour changes, so the tracked colour still matches the pane.
  if (!SendMessageA(pane, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&apply))) {
    alert_box(TEMPLATE_REPORT, owner, 0, nullptr, "Error setting character format");
    return false;
  }
  SendMessageA(pane, EM_SETCHARFORMAT, 0, reinterpret_cast<LPARAM>(&apply));  // and for what comes next
  if (text_colour) *text_colour = choose.rgbColors;
  return true;
}

bool pane_choose_background(HWND owner, HWND pane, COLORREF* background) {
  CHOOSECOLORA choose;
  memset(&choose, 0, sizeof choose);
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = owner;
  // CC_RGBINIT makes this the colour selected at the start; without a tracked background the
  // dialog starts at black.
  choose.rgbResult = background ? *background : 0;
  // The dialog writes the user's custom colours back into this shared array, so they are there
  // again the next time it opens.
  choose.lpCustColors = chat_custom_colours;
  choose.Flags = CC_RGBINIT;
  if (!ChooseColorA(&choose)) return false;
  if (background) *background = choose.rgbResult;
  SendMessageA(pane, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(choose.rgbResult));
  return true;
}

void chat_apply_wrap(ChatWindow* w) {
  set_wrap(w->pane[CHAT_PANE_LOCAL], (w->wrap_bits & CHAT_WRAP_LOCAL) != 0);
  set_wrap(w->pane[CHAT_PANE_REMOTE], (w->wrap_bits & CHAT_WRAP_REMOTE) != 0);
}

void chat_toggle_wrap(ChatWindow* w, int which) {
  // XOR flips the one pane's bit and leaves the other's alone. ClientWrap follows at once, but the
  // stored setting is written only by chat_save_settings.
  w->wrap_bits ^= which == CHAT_PANE_LOCAL ? CHAT_WRAP_LOCAL : CHAT_WRAP_REMOTE;
  ClientWrap = w->wrap_bits;
  chat_apply_wrap(w);
}

void chat_apply_looks(ChatWindow* w) {
  for (int i = 0; i < 2; ++i) {
    HWND pane = w->pane[i];
    char text[32] = "";
    settings_get_string(BACKGROUND_KEY[i], "", text, sizeof text);
    chat_background[i] = chat_colour_setting(text, DEFAULT_BACKGROUND[i]);
    SendMessageA(pane, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(chat_background[i]));
    ChatCharFormat stored;
    const bool read_back = settings_get_struct(FORMAT_KEY[i], &stored, sizeof stored);
    // When the read fails, `stored` holds nothing usable; read_back tells chat_start_format so.
    const ChatCharFormat start = chat_start_format(&stored, read_back);
    CHARFORMATA cf = to_native(start);
    SendMessageA(pane, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
    SendMessageA(pane, EM_SETCHARFORMAT, 0, reinterpret_cast<LPARAM>(&cf));
    // Records the colour really applied, so that the font chooser starts from it and
    // chat_save_settings writes it.
    chat_text_colour[i] = start.colour;
  }
}

void chat_choose_font(ChatWindow* w, int which) {
  pane_choose_font(w->dialog, w->pane[which], &chat_text_colour[which]);
}

void chat_choose_background(ChatWindow* w, int which) {
  pane_choose_background(w->dialog, w->pane[which], &chat_background[which]);
}

void chat_pane_context_menu(ChatWindow* w, int which, POINT screen) {
  const int level_in = w->record ? chat_level_in(w->record) : 0;
  const bool local = which == CHAT_PANE_LOCAL;
  const bool wraps = (w->wrap_bits & (local ? CHAT_WRAP_LOCAL : CHAT_WRAP_REMOTE)) != 0;
  // The flag covers more than the menu itself: context_menu also runs the font and colour dialogs
  // before it returns.
  w->menu_open = true;
  const int chosen = context_menu(w->pane[which], screen, &chat_background[which], &chat_text_colour[which], wraps,
                                  chat_context_letters(local, level_in), local ? "Local" : "Remote");
  w->menu_open = false;
  switch (chosen) {
    case CTX_CLEAR:
      if (local) {
        const char clear = CHAT_CLEAR;
        chat_send(w->dialog, &clear, 1, CHAT_SHOW);
      } else {
        SetWindowTextA(w->pane[CHAT_PANE_REMOTE], "");
      }
      break;
    case CTX_SAVE:
      chat_transcript(w, which);
      break;
    case CTX_WRAP:
      chat_toggle_wrap(w, which);
      break;
  }
}

bool chat_save_settings(ChatWindow* w) {
  bool ok = true;
  for (int i = 0; i < 2; ++i) {
    CHARFORMATA cf;
    memset(&cf, 0, sizeof cf);
    cf.cbSize = sizeof cf;
    SendMessageA(w->pane[i], EM_GETCHARFORMAT, 1 /* the selection */, reinterpret_cast<LPARAM>(&cf));
    // The format was read from the selection; the pane's tracked colour replaces the colour found
    // there.
    cf.crTextColor = chat_text_colour[i];
    // The write stands before `&& ok` so that it runs even after an earlier one failed: one
    // failure costs one setting and still leads to the message at the end.
    ok = settings_put_struct(FORMAT_KEY[i], &cf, sizeof cf) && ok;
  }
  WINDOWPLACEMENT wp;
  memset(&wp, 0, sizeof wp);
  wp.length = sizeof wp;
  if (GetWindowPlacement(w->dialog, &wp)) ok = settings_put_struct("Window", &wp, sizeof wp) && ok;
  ok = settings_put_int("Split", w->split) && ok;
  for (int i = 0; i < 2; ++i) {
    char text[16];
    // Colours are stored as decimal COLORREF values; white, 0xFFFFFF, becomes "16777215".
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(chat_background[i]));
    ok = settings_put_string(BACKGROUND_KEY[i], text) && ok;
  }
  ok = settings_put_int("ClientWrap", w->wrap_bits) && ok;
  if (!ok) alert_box(TEMPLATE_REPORT, w->dialog, 0, "Vesk Chat Error", "The chat settings could not be saved.");
  return ok;
}
