// Where the DynDNS window's controls go.
#include "dyndns/dyndns_layout.h"

// Computes each control's rectangle from the client size, keeping the given button, help and time
// sizes. With a 400 x 300 client and 100-wide buttons, cancel starts at x = 150, deactivate at
// 285, and the list is 200 high, never negative.
DynLayout dyndns_layout(int client_width, int client_height, const DynSizes& sizes) {
  const int w = client_width;
  const int h = client_height;
  const int bw = sizes.button.w;
  const int bh = sizes.button.h;
  DynLayout out;
  out.help = {w - sizes.help.w - sizes.help.y, sizes.help.y, sizes.help.w, sizes.help.h};
  out.time = {(w - sizes.time.w) / 2, sizes.time.y, sizes.time.w, sizes.time.h};
  const int list_height = h - 100;
  out.list = {0, sizes.list.y, w, list_height > 0 ? list_height : 0};
  out.update = {15, h - 53, bw, bh};
  out.deactivate = {w - 15 - bw, h - 53, bw, bh};
  out.cancel = {(w - bw) / 2, h - 53, bw, bh};
  out.line1 = {0, h - 24, w, 2};
  out.line2 = {0, h - 21, w, 2};
  out.status = {0, h - 14, w, 12};
  return out;
}
