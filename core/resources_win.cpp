// The shared drawing resources of the program's windows.
#include "core/resources_win.h"

#include "core/globals.h"

HBITMAP res_tree_bitmaps[RES_TREE_BITMAPS] = {};
HICON res_icon_normal = nullptr;
HICON res_icon_alert = nullptr;
HICON res_icon_button = nullptr;
HICON res_icon_help = nullptr;
HCURSOR res_cursor_remote = nullptr;
HCURSOR res_cursor_local = nullptr;
HCURSOR res_cursor_back = nullptr;
HCURSOR res_cursor_splitter = nullptr;
HCURSOR res_cursor_ibeam = nullptr;
HCURSOR res_cursor_wait = nullptr;
HBRUSH res_brush_help_frame = nullptr;
HBRUSH res_brush_yellow = nullptr;
HBRUSH res_brush_tip_back = nullptr;
HBRUSH res_brush_note = nullptr;

namespace {

// A size of 0 with LR_DEFAULTSIZE takes the system's icon size. LR_SHARED is not passed, so the
// handle is ours and must go to DestroyIcon.
HICON load_icon(HINSTANCE instance, int id, int size, UINT flags) {
  return static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, flags));
}

HCURSOR load_cursor(HINSTANCE instance, int id) {
  return static_cast<HCURSOR>(LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
}

// Colour depth is bits per pixel times planes, since a display may spread its bits over several
// planes. Without a screen context 32 is assumed, which selects the tooltip brush for popnotes.
int display_bits_per_pixel() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 32;
  int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  return bits;
}

// Serves bitmaps and brushes, both GDI objects. The handle is cleared so that a second release
// finds nothing to delete. Icons and cursors need their own destroy calls below.
template <typename Handle>
void release_object(Handle& handle) {
  if (handle) DeleteObject(handle);
  handle = nullptr;
}

void release_icon(HICON& icon) {
  if (icon) DestroyIcon(icon);
  icon = nullptr;
}

void release_cursor(HCURSOR& cursor) {
  if (cursor) DestroyCursor(cursor);
  cursor = nullptr;
}

}  // namespace

void load_window_resources() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!res_icon_normal) res_icon_normal = load_icon(instance, 101, 0, LR_DEFAULTSIZE);
  if (!res_icon_help) res_icon_help = load_icon(instance, 114, 12, LR_LOADMAP3DCOLORS);
  if (!res_brush_help_frame) res_brush_help_frame = CreateSolidBrush(0x00FF8000);
  shutting_down = 0;
}

void load_shared_resources() {
  load_window_resources();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  for (int i = 0; i < RES_TREE_BITMAPS; ++i)
    if (!res_tree_bitmaps[i]) res_tree_bitmaps[i] = LoadBitmapA(instance, MAKEINTRESOURCEA(150 + i));
  if (!res_icon_alert) res_icon_alert = load_icon(instance, 111, 0, LR_DEFAULTSIZE);
  if (!res_icon_button) res_icon_button = load_icon(instance, 112, 16, LR_LOADMAP3DCOLORS);
  if (!res_cursor_remote) res_cursor_remote = load_cursor(instance, 181);
  if (!res_cursor_local) res_cursor_local = load_cursor(instance, 182);
  if (!res_cursor_back) res_cursor_back = load_cursor(instance, 183);
  if (!res_cursor_splitter) res_cursor_splitter = load_cursor(instance, 184);
  // System cursors are shared: used, never destroyed.
  res_cursor_ibeam = LoadCursorA(nullptr, IDC_IBEAM);
  res_cursor_wait = LoadCursorA(nullptr, IDC_WAIT);
  if (!res_brush_yellow) res_brush_yellow = CreateSolidBrush(0x0000FFFF);
  // A system colour brush belongs to the system: never deleted.
  res_brush_tip_back = GetSysColorBrush(COLOR_INFOBK);
  res_brush_note = display_bits_per_pixel() <= 15 ? res_brush_yellow : res_brush_tip_back;
}

// Windows must have stopped using these handles by now. Only handles we created are destroyed;
// those owned by the system are just forgotten.
void free_shared_resources() {
  for (HBITMAP& bitmap : res_tree_bitmaps) release_object(bitmap);
  release_icon(res_icon_normal);
  release_icon(res_icon_alert);
  release_icon(res_icon_button);
  release_icon(res_icon_help);
  release_cursor(res_cursor_remote);
  release_cursor(res_cursor_local);
  release_cursor(res_cursor_back);
  release_cursor(res_cursor_splitter);
  res_cursor_ibeam = nullptr;
  res_cursor_wait = nullptr;
  release_object(res_brush_help_frame);
  release_object(res_brush_yellow);
  res_brush_tip_back = nullptr;
  // Cleared without a delete: it may equal the yellow brush released above, which would then be
  // deleted twice.
  res_brush_note = nullptr;
}
