// Window plumbing shared by every dialog: pumping, nudging the main window,
// sounds, window state, window texts, measuring, placements, system menus and flashing.
#include <windows.h>

#include <mmsystem.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/call_record.h"
#include "core/report_layout.h"
#include "core/settings.h"
#include "core/ui_win.h"

// Wraps the Win32 calls that dialogs share for message pumping, sounds, texts, measuring,
// placements and menus. Measuring starts in text_extent, which prepares a device context and font,
// and passes through measure_lines to measure_line_in_dc, which widens the reported extent to what
// inked_width finds in an off-screen bitmap. Flashing keeps its tick count in the CallRecord
// behind the window's user data, so flash_window and flash_tick each look that record up again and
// stop the timer when it is gone.
static constexpr size_t WINDOW_TEXT_SIZE = 8192;

void window_set_state(HWND window, const void* state) {
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
}

void* window_state_pointer(HWND window) { return reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

void ui_pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // PM_REMOVE has already taken the message off the queue, so returning alone would lose the
    // quit and the outer loop would run on.
    if (msg.message == WM_QUIT) {
      // Leave the quit request for the loop that owns it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

namespace {

// One refresh waits in the main window's queue at most: a crowd of callers
// costs one repaint of the counters, not one each.
std::atomic<bool> refresh_waiting{false};

}  // namespace

void ui_notify_main() {
  if (BlinkIcon || !main_window || refresh_waiting.exchange(true)) return;
  if (!PostMessageA(static_cast<HWND>(main_window), MSG_REFRESH, 0, 0)) refresh_waiting = false;
}

void ui_refresh_taken() { refresh_waiting = false; }

void ui_play_sound(const char* file) {
  if (!file || !*file) {
    PlaySoundA(nullptr, nullptr, 0);
    return;
  }
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A result that fills the given size means the path was cut, so no folder can be taken from it.
  if (n == 0 || n >= MAX_PATH) return;
  path[n] = '\0';
  char* slash = strrchr(path, '\\');
  // The count includes the backslash: "C:\Vesk\a.exe" has it at index 7, so the first 8 characters
  // go in front of the file name.
  size_t folder = slash ? static_cast<size_t>(slash - path) + 1 : 0;
  char sound[MAX_PATH * 2];
  snprintf(sound, sizeof sound, "%.*s%s", static_cast<int>(folder), path, file);
  PlaySoundA(sound, nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

void set_window_textf(UiWindow window, const char* fmt, ...) {
  char text[WINDOW_TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  SetWindowTextA(static_cast<HWND>(window), text);
}

void set_item_textf(HWND dialog, int id, const char* fmt, ...) {
  char text[WINDOW_TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  SetDlgItemTextA(dialog, id, text);
}

void set_limited_text(HWND dialog, int id, int limit, const char* text) {
  // EM_LIMITTEXT restrains only what the user enters; a longer text set by the next call still
  // goes in whole.
  SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  SetDlgItemTextA(dialog, id, text ? text : "");
}

// How far the line's pixels really reach when drawn: some renderers (Wine's
// substituted fonts among them) draw wider than the advance widths add up to,
// and a text control sized by the advances alone would cut the line's end.
static int inked_width(HDC dc, const char* line, size_t length, int advance, int height) {
  // 0 means no correction, because the caller keeps the larger of this and the advance width.
  if (length == 0 || advance <= 0 || height <= 0) return 0;
  // The slack leaves room for ink past the advance: 200 gives 200 + 25 + 16 = 241 pixels. Ink
  // beyond the bitmap is not seen.
  int width = advance + advance / 8 + 16;
  if (width > 8192) return 0;
  BITMAPINFO info;
  ZeroMemory(&info, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first, and 32-bit pixels need no row padding, so y * width
  // + x finds a pixel directly.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return 0;
  HBITMAP bitmap = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    DeleteDC(mem);
    return 0;
  }
  HGDIOBJ old_bitmap = SelectObject(mem, bitmap);
  HGDIOBJ old_font = SelectObject(mem, GetCurrentObject(dc, OBJ_FONT));
  RECT all{0, 0, width, height};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(mem, RGB(0, 0, 0));
  SetBkMode(mem, TRANSPARENT);
  TextOutA(mem, 0, 0, line, static_cast<int>(length));
  // GDI may batch drawing; the text must have reached the bitmap before its memory is read.
  GdiFlush();
  int right = 0;
  const DWORD* pixels = static_cast<const DWORD*>(bits);
  // Each row is scanned from the right and only down to the best edge so far. Ink last seen at x =
  // 57 gives 58, a width. The mask drops the unused fourth byte.
  for (int y = 0; y < height; y++)
    for (int x = width - 1; x >= right; x--)
      if ((pixels[y * width + x] & 0xFFFFFF) != 0xFFFFFF) {
        right = x + 1;
        break;
      }
  // The borrowed font and the bitmap must leave the context before the bitmap and the context are
  // deleted.
  SelectObject(mem, old_font);
  SelectObject(mem, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
  return right;
}

TextSize measure_line_in_dc(const char* line, size_t length, void* context) {
  HDC dc = static_cast<HDC>(context);
  SIZE size{0, 0};
  TEXTMETRICA tm;
  int font_height = GetTextMetricsA(dc, &tm) ? tm.tmHeight : 0;
  // An empty line still takes the font's height, so blank lines count in a text's total.
  if (length == 0 || !GetTextExtentPoint32A(dc, line, static_cast<int>(length), &size)) size.cy = font_height;
  int ink = inked_width(dc, line, length, size.cx, size.cy > 0 ? size.cy : font_height);
  if (ink > size.cx) size.cx = ink;
  return TextSize{size.cx, size.cy};
}

bool text_extent(HWND window, const char* text, HFONT font, int* width, int* height) {
  HDC dc = GetDC(window);
  if (!dc) return false;
  // WM_GETFONT answers null for a window using the system font; the context's default font then
  // stays selected.
  if (!font) font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TextSize size = measure_lines(text ? text : "", measure_line_in_dc, dc);
  if (old) SelectObject(dc, old);
  ReleaseDC(window, dc);
  if (width) *width = size.w;
  if (height) *height = size.h;
  return true;
}

bool window_rect(HWND window, int* left, int* top, int* width, int* height) {
  WINDOWPLACEMENT wp;
  wp.length = sizeof wp;
  if (!window || !GetWindowPlacement(window, &wp)) return false;
  // This is the restored position even while the window is minimized or maximized; for ordinary
  // top-level windows it is in workspace coordinates, not screen ones.
  const RECT& r = wp.rcNormalPosition;
  if (left) *left = r.left;
  if (top) *top = r.top;
  if (width) *width = r.right - r.left;
  if (height) *height = r.bottom - r.top;
  return true;
}

bool ui_window_placement(UiWindow window, unsigned char placement[WINDOW_PLACEMENT_SIZE]) {
  static_assert(sizeof(WINDOWPLACEMENT) == WINDOW_PLACEMENT_SIZE, "the stored placement is 44 bytes");
  WINDOWPLACEMENT wp;
  wp.length = sizeof wp;
  if (!window || !GetWindowPlacement(static_cast<HWND>(window), &wp)) return false;
  memcpy(placement, &wp, sizeof wp);
  return true;
}

void trim_system_menu(HWND dialog, int bits) {
  // FALSE yields the window's own copy of the menu, so other windows keep theirs. Each call
  // appends again, so call this once per dialog.
  HMENU menu = GetSystemMenu(dialog, FALSE);
  if (!menu) return;
  DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
  DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
  if (bits & TRIM_ADD_MINIMIZE) AppendMenuA(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  if (bits & TRIM_ADD_HELP) AppendMenuA(menu, MF_STRING, SC_CONTEXTHELP, "&Help");
  DrawMenuBar(dialog);
}

// The record of a flash in progress, for its ticks: a property of its own,
// so that the window's state slot stays the window's.
static const char* const FLASH_RECORD = "VeskFlashRecord";

static CallRecord* flashing_record(HWND window) {
  auto* record = static_cast<CallRecord*>(GetPropA(window, FLASH_RECORD));
  return (record && record->sign == CALL_SIGN) ? record : nullptr;
}

static void flash_end(HWND window, UINT_PTR id) {
  KillTimer(window, id);
  RemovePropA(window, FLASH_RECORD);
}

// Each tick inverts the caption; the eleventh restores it and ends the timer.
static void CALLBACK flash_tick(HWND window, UINT, UINT_PTR id, DWORD) {
  CallRecord* record = flashing_record(window);
  if (!record) {
    flash_end(window, id);
    return;
  }
  record->fcnt++;
  if (record->fcnt <= 10) {
    FlashWindow(window, TRUE);
    return;
  }
  FlashWindow(window, FALSE);
  flash_end(window, id);
}

void flash_window(HWND window, UINT_PTR timer_id, CallRecord* record) {
  if (!record || record->sign != CALL_SIGN || !SetPropA(window, FLASH_RECORD, record)) {
    flash_end(window, timer_id);
    return;
  }
  record->fcnt = 0;
  SetTimer(window, timer_id, 100, flash_tick);
}
