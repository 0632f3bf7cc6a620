// Where the DynDNS window's controls go for a client size (pixels).
#pragma once

constexpr int DYNDNS_MIN_WIDTH = 400;  // the window, frame included
constexpr int DYNDNS_MIN_HEIGHT = 172;

struct DynRect {
  int x, y, w, h;
};

// The controls' current sizes that the layout keeps.
struct DynSizes {
  DynRect help;    // "?" (5116)
  DynRect time;    // 5366
  DynRect list;    // 5349: its top stays
  DynRect button;  // 5347, 5348 and 5361 share one size
};

struct DynLayout {
  DynRect help, time, list, update, deactivate, cancel, line1, line2, status;
};

// "?" at the top right, the time text centred at the top, the list across the
// full width and client height - 100 high, the buttons 53 pixels above the
// bottom (15 from the left, 15 from the right, centred), the etched lines 24
// and 21 pixels above the bottom, the tip line 12 high 14 above the bottom.
DynLayout dyndns_layout(int client_width, int client_height, const DynSizes& sizes);
