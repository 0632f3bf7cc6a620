#!/usr/bin/env python3
"""Draws Vesk's icons, cursors and bitmaps in pure Python.

Writes ui/icons/*.ico, *.cur and *.bmp (committed; the build does not run
this script). With --png DIR it also writes a PNG preview of every picture.

Every picture is described with a few shapes in unit coordinates (0..1 across
the picture), painted back to front at 8x resolution and averaged down, so the
edges come out smooth at 32x32, 16x16 and 12x12 alike.
"""
import math
import os
import struct
import sys
import zlib

SS = 8  # supersampling factor


# ---------------------------------------------------------------- shapes ---

def circle(cx, cy, r):
    def inside(x, y):
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside, (cx - r, cy - r, cx + r, cy + r)


def ring(cx, cy, r0, r1):
    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        return r0 * r0 <= d <= r1 * r1
    return inside, (cx - r1, cy - r1, cx + r1, cy + r1)


def ellipse(cx, cy, rx, ry):
    def inside(x, y):
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0
    return inside, (cx - rx, cy - ry, cx + rx, cy + ry)


def rect(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        if r <= 0:
            return True
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r
    return inside, (x0, y0, x1, y1)


def poly(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]

    def inside(x, y):
        hit = False
        n = len(points)
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y):
                if x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
            j = i
        return hit
    return inside, (min(xs), min(ys), max(xs), max(ys))


def line(x0, y0, x1, y1, w):
    h = w / 2.0
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= h * h
    return inside, (min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h)


def polyline(points, w):
    parts = [line(a[0], a[1], b[0], b[1], w) for a, b in zip(points, points[1:])]
    return union(*parts)


def arc(cx, cy, r, w, a0, a1):
    """Stroke of a circle between angles a0..a1 (degrees, 0 = east, clockwise)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > w / 2:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        lo, hi = a0 % 360, a1 % 360
        return lo <= a <= hi if lo <= hi else (a >= lo or a <= hi)
    e = r + w
    return inside, (cx - e, cy - e, cx + e, cy + e)


def union(*shapes):
    def inside(x, y):
        return any(s[0](x, y) for s in shapes)
    return inside, (min(s[1][0] for s in shapes), min(s[1][1] for s in shapes),
                    max(s[1][2] for s in shapes), max(s[1][3] for s in shapes))


def minus(a, b):
    def inside(x, y):
        return a[0](x, y) and not b[0](x, y)
    return inside, a[1]


# ---------------------------------------------------------------- canvas ---

class Canvas:
    def __init__(self, w, h, bg=None):
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        # premultiplied RGBA floats at supersampled resolution
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.W * self.H)]
        if bg is not None:
            self.fill(rect(0, 0, 1, 1), bg)

    def fill(self, shape, color):
        inside, (bx0, by0, bx1, by1) = shape
        W, H = self.W, self.H
        x0 = max(0, int(bx0 * W) - 1)
        x1 = min(W, int(bx1 * W) + 2)
        y0 = max(0, int(by0 * H) - 1)
        y1 = min(H, int(by1 * H) + 2)
        for y in range(y0, y1):
            fy = (y + 0.5) / H
            row = y * W
            for x in range(x0, x1):
                fx = (x + 0.5) / W
                if not inside(fx, fy):
                    continue
                c = color(fx, fy) if callable(color) else color
                r, g, b = c[0] / 255.0, c[1] / 255.0, c[2] / 255.0
                a = (c[3] / 255.0) if len(c) > 3 else 1.0
                p = self.px[row + x]
                k = 1.0 - a
                p[0] = r * a + p[0] * k
                p[1] = g * a + p[1] * k
                p[2] = b * a + p[2] * k
                p[3] = a + p[3] * k

    def pixel_dot(self, x, y, color):
        """Sets one output pixel (for pixel-font text)."""
        for yy in range(y * SS, (y + 1) * SS):
            for xx in range(x * SS, (x + 1) * SS):
                if 0 <= xx < self.W and 0 <= yy < self.H:
                    self.px[yy * self.W + xx] = [color[0] / 255.0, color[1] / 255.0,
                                                 color[2] / 255.0, 1.0]

    def pixels(self):
        """Output pixels as (r, g, b, a) byte tuples, top row first."""
        out = []
        n = SS * SS
        for y in range(self.h):
            for x in range(self.w):
                acc = [0.0, 0.0, 0.0, 0.0]
                for yy in range(y * SS, (y + 1) * SS):
                    base = yy * self.W + x * SS
                    for xx in range(base, base + SS):
                        p = self.px[xx]
                        acc[0] += p[0]
                        acc[1] += p[1]
                        acc[2] += p[2]
                        acc[3] += p[3]
                a = acc[3] / n
                if a <= 0.0:
                    out.append((0, 0, 0, 0))
                    continue
                out.append((min(255, int(acc[0] / acc[3] * 255 + 0.5)),
                            min(255, int(acc[1] / acc[3] * 255 + 0.5)),
                            min(255, int(acc[2] / acc[3] * 255 + 0.5)),
                            min(255, int(a * 255 + 0.5))))
        return out


def vgrad(top, bottom, y0=0.0, y1=1.0):
    def color(x, y):
        t = max(0.0, min(1.0, (y - y0) / ((y1 - y0) or 1)))
        return tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
    return color


def dgrad(a, b):
    def color(x, y):
        t = max(0.0, min(1.0, (x + y) / 2))
        return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))
    return color


# ------------------------------------------------------------ pixel font ---

FONT = {
    'L': ["1....", "1....", "1....", "1....", "1....", "1....", "11111"],
    'R': ["1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"],
    'M': ["1...1", "11.11", "1.1.1", "1.1.1", "1...1", "1...1", "1...1"],
    'o': [".....", ".....", ".111.", "1...1", "1...1", "1...1", ".111."],
    'c': [".....", ".....", ".1111", "1....", "1....", "1....", ".1111"],
    'a': [".....", ".....", ".111.", "....1", ".1111", "1...1", ".1111"],
    'l': [".11..", "..1..", "..1..", "..1..", "..1..", "..1..", ".111."],
    'e': [".....", ".....", ".111.", "1...1", "11111", "1....", ".111."],
    'm': [".....", ".....", "11.1.", "1.1.1", "1.1.1", "1.1.1", "1.1.1"],
    't': [".1...", ".1...", "1111.", ".1...", ".1...", ".1..1", "..11."],
    's': [".....", ".....", ".1111", "1....", ".111.", "....1", "1111."],
    'g': [".....", ".1111", "1...1", "1...1", ".1111", "....1", ".111."],
}


def text(canvas, x, y, s, color, bold=True):
    for ch in s:
        glyph = FONT[ch]
        for gy, row in enumerate(glyph):
            for gx, bit in enumerate(row):
                if bit == '1':
                    canvas.pixel_dot(x + gx, y + gy, color)
                    if bold:
                        canvas.pixel_dot(x + gx + 1, y + gy, color)
        x += 7 if bold else 6
    return x


# ----------------------------------------------------------- file formats ---

def dib_icon_image(w, h, pixels):
    """BITMAPINFOHEADER + 32-bit BGRA (bottom-up) + AND mask, as an icon image."""
    hdr = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b, a = pixels[y * w + x]
            xor += bytes((b, g, r, a))
    stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if pixels[y * w + x][3] < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return hdr + bytes(xor) + bytes(mask)


def write_ico(path, images, cursor_hotspots=None):
    """images: list of (w, h, pixels). For a .cur, hotspots per image."""
    kind = 2 if cursor_hotspots else 1
    data = [dib_icon_image(w, h, px) for w, h, px in images]
    out = bytearray(struct.pack('<HHH', 0, kind, len(images)))
    offset = 6 + 16 * len(images)
    for i, ((w, h, _), blob) in enumerate(zip(images, data)):
        if kind == 1:
            f1, f2 = 1, 32
        else:
            f1, f2 = cursor_hotspots[i]
        out += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, f1, f2, len(blob), offset)
        offset += len(blob)
    for blob in data:
        out += blob
    with open(path, 'wb') as f:
        f.write(out)


def write_bmp(path, w, h, pixels, bg):
    """24-bit BMP; transparent pixels take the colour bg."""
    stride = (w * 3 + 3) & ~3
    body = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b, a = pixels[y * w + x]
            k = a / 255.0
            r = int(r * k + bg[0] * (1 - k) + 0.5)
            g = int(g * k + bg[1] * (1 - k) + 0.5)
            b = int(b * k + bg[2] * (1 - k) + 0.5)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        body += row
    head = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(body), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(head + info + bytes(body))


def write_png(path, w, h, pixels, scale=4, bg=(236, 233, 216)):
    rows = bytearray()
    for y in range(h):
        line_ = bytearray()
        for x in range(w):
            r, g, b, a = pixels[y * w + x]
            k = a / 255.0
            c = bytes((int(r * k + bg[0] * (1 - k)), int(g * k + bg[1] * (1 - k)),
                       int(b * k + bg[2] * (1 - k))))
            line_ += c * scale
        for _ in range(scale):
            rows += b'\x00' + line_

    def chunk(tag, data):
        return (struct.pack('>I', len(data)) + tag + data +
                struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff))
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', w * scale, h * scale, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(rows), 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


# ------------------------------------------------------------ the designs ---

DARK = (40, 40, 60)
WHITE = (255, 255, 255)
BLUE = (40, 110, 220)
LBLUE = (120, 180, 250)
DBLUE = (20, 50, 130)
GREEN = (40, 170, 70)
DGREEN = (20, 90, 40)
YELLOW = (255, 220, 60)
ORANGE = (245, 140, 30)
RED = (220, 40, 40)
DRED = (120, 20, 20)
GREY = (150, 150, 160)
DGREY = (80, 80, 90)
PAPER = (255, 255, 245)


def bubble(c, x0, y0, x1, y1, fill, edge, tail_left=True):
    """A speech bubble with a tail at the bottom."""
    tx = x0 + (x1 - x0) * (0.25 if tail_left else 0.75)
    tail_o = poly([(tx - 0.10, y1 - 0.06), (tx + 0.06, y1 - 0.06),
                   (tx - 0.14 if tail_left else tx + 0.18, y1 + 0.16)])
    tail_i = poly([(tx - 0.06, y1 - 0.10), (tx + 0.02, y1 - 0.10),
                   (tx - 0.10 if tail_left else tx + 0.13, y1 + 0.09)])
    c.fill(union(rect(x0, y0, x1, y1, 0.16), tail_o), edge)
    c.fill(union(rect(x0 + 0.04, y0 + 0.04, x1 - 0.04, y1 - 0.04, 0.13), tail_i), fill)


def glyph_v(c, cx, cy, s, color):
    c.fill(polyline([(cx - 0.18 * s, cy - 0.16 * s), (cx, cy + 0.17 * s),
                     (cx + 0.18 * s, cy - 0.16 * s)], 0.11 * s), color)


def glyph_q(c, cx, cy, s, color, w=0.10):
    c.fill(arc(cx, cy - 0.10 * s, 0.12 * s, w * s, 180, 60), color)
    c.fill(line(cx + 0.06 * s, cy - 0.00 * s, cx, cy + 0.07 * s, w * s), color)
    c.fill(circle(cx, cy + 0.22 * s, w * 0.62 * s), color)


def glyph_excl(c, cx, cy, s, color):
    c.fill(line(cx, cy - 0.22 * s, cx, cy + 0.06 * s, 0.12 * s), color)
    c.fill(circle(cx, cy + 0.22 * s, 0.075 * s), color)


def glyph_i(c, cx, cy, s, color):
    c.fill(circle(cx, cy - 0.20 * s, 0.075 * s), color)
    c.fill(line(cx, cy - 0.04 * s, cx, cy + 0.24 * s, 0.13 * s), color)


def d_vesk(c, fill=BLUE, edge=DBLUE, mark=None):
    bubble(c, 0.06, 0.08, 0.94, 0.72, vgrad(LBLUE if fill == BLUE else fill, fill, 0.1, 0.7), edge)
    glyph_v(c, 0.50, 0.40, 1.3, WHITE)
    if mark:
        c.fill(circle(0.80, 0.80, 0.17), DRED)
        c.fill(circle(0.80, 0.80, 0.13), mark)


def d_vesk_alert(c):
    bubble(c, 0.06, 0.08, 0.94, 0.72, vgrad(YELLOW, ORANGE, 0.1, 0.7), DRED)
    glyph_v(c, 0.50, 0.40, 1.3, DRED)
    c.fill(circle(0.80, 0.80, 0.17), DRED)
    c.fill(circle(0.80, 0.80, 0.12), RED)


def d_vesk_quit(c):
    bubble(c, 0.06, 0.08, 0.94, 0.72, vgrad((200, 200, 210), GREY, 0.1, 0.7), DGREY)
    glyph_q(c, 0.50, 0.36, 1.2, WHITE, 0.11)


def handset(c, color, edge):
    pts = [(0.12, 0.30), (0.26, 0.16), (0.40, 0.30), (0.32, 0.40), (0.60, 0.68),
           (0.70, 0.60), (0.84, 0.74), (0.70, 0.88)]
    c.fill(polyline(pts + [(0.56, 0.86), (0.14, 0.44), (0.12, 0.30)], 0.10), edge)
    c.fill(poly(pts + [(0.56, 0.86), (0.14, 0.44)]), color)


def d_phone(c):
    handset(c, vgrad((90, 210, 110), GREEN), DGREEN)
    for r in (0.20, 0.33):
        c.fill(arc(0.58, 0.42, r, 0.07, 275, 355), ORANGE)


def d_talk(c):
    bubble(c, 0.02, 0.04, 0.66, 0.52, vgrad(LBLUE, BLUE, 0.0, 0.5), DBLUE)
    bubble(c, 0.34, 0.34, 0.98, 0.80, vgrad((255, 240, 150), YELLOW, 0.3, 0.8), (150, 110, 0),
           tail_left=False)
    for x in (0.50, 0.66, 0.82):
        c.fill(circle(x, 0.57, 0.05), (150, 110, 0))


def d_gear(c):
    teeth = []
    for k in range(8):
        a = math.radians(k * 45)
        teeth.append(line(0.5 + 0.22 * math.cos(a), 0.5 + 0.22 * math.sin(a),
                          0.5 + 0.40 * math.cos(a), 0.5 + 0.40 * math.sin(a), 0.16))
    body = union(circle(0.5, 0.5, 0.30), *teeth)
    c.fill(body, DGREY)
    inner = []
    for k in range(8):
        a = math.radians(k * 45)
        inner.append(line(0.5 + 0.22 * math.cos(a), 0.5 + 0.22 * math.sin(a),
                          0.5 + 0.36 * math.cos(a), 0.5 + 0.36 * math.sin(a), 0.09))
    c.fill(union(circle(0.5, 0.5, 0.26), *inner), dgrad((210, 210, 220), (120, 120, 135)))
    c.fill(circle(0.5, 0.5, 0.12), DGREY)
    c.fill(circle(0.5, 0.5, 0.08), WHITE)


def d_bell(c):
    shape = union(poly([(0.22, 0.72), (0.30, 0.40), (0.38, 0.22), (0.50, 0.17), (0.62, 0.22),
                        (0.70, 0.40), (0.78, 0.72)]),
                  rect(0.12, 0.68, 0.88, 0.80, 0.05))
    c.fill(union(shape, circle(0.5, 0.15, 0.07), circle(0.5, 0.86, 0.09)), (120, 80, 0))
    c.fill(poly([(0.25, 0.70), (0.33, 0.41), (0.40, 0.25), (0.50, 0.21), (0.60, 0.25),
                 (0.67, 0.41), (0.75, 0.70)]), vgrad((255, 235, 120), (230, 170, 20)))
    c.fill(rect(0.15, 0.70, 0.85, 0.77, 0.03), (230, 170, 20))
    c.fill(circle(0.5, 0.86, 0.06), (200, 140, 10))
    c.fill(arc(0.5, 0.45, 0.52, 0.05, 200, 235), ORANGE)
    c.fill(arc(0.5, 0.45, 0.52, 0.05, 305, 340), ORANGE)


def d_folder(c, tick=None, body=(250, 205, 80), edge=(150, 100, 0)):
    c.fill(union(rect(0.06, 0.18, 0.44, 0.34, 0.05), rect(0.06, 0.26, 0.94, 0.86, 0.05)), edge)
    c.fill(rect(0.10, 0.22, 0.40, 0.34, 0.03), (240, 180, 60))
    c.fill(rect(0.10, 0.30, 0.90, 0.82, 0.03), vgrad((255, 230, 140), body, 0.3, 0.8))


def d_files(c):
    d_folder(c)
    c.fill(rect(0.42, 0.08, 0.86, 0.62), DGREY)
    c.fill(rect(0.45, 0.11, 0.83, 0.59), PAPER)
    for y in (0.22, 0.32, 0.42):
        c.fill(line(0.52, y, 0.76, y, 0.04), LBLUE)
    c.fill(rect(0.10, 0.46, 0.90, 0.86, 0.04), (150, 100, 0))
    c.fill(rect(0.12, 0.48, 0.88, 0.84, 0.03), vgrad((255, 225, 120), (240, 185, 60), 0.5, 0.85))


def d_note(c):
    c.fill(poly([(0.12, 0.10), (0.90, 0.10), (0.90, 0.70), (0.68, 0.92), (0.12, 0.92)]),
           (160, 130, 0))
    c.fill(poly([(0.15, 0.13), (0.87, 0.13), (0.87, 0.68), (0.66, 0.89), (0.15, 0.89)]),
           vgrad((255, 250, 170), (250, 225, 80)))
    c.fill(poly([(0.87, 0.68), (0.66, 0.68), (0.66, 0.89)]), (220, 190, 60))
    c.fill(rect(0.15, 0.13, 0.87, 0.24), (240, 200, 50))
    for y in (0.38, 0.52, 0.66):
        c.fill(line(0.24, y, 0.60 if y > 0.6 else 0.78, y, 0.045), (150, 120, 40))
    c.fill(circle(0.50, 0.16, 0.07), RED)


def d_log(c):
    c.fill(rect(0.16, 0.06, 0.86, 0.94, 0.05), (70, 40, 20))
    c.fill(rect(0.20, 0.09, 0.83, 0.91, 0.03), PAPER)
    c.fill(rect(0.16, 0.06, 0.28, 0.94, 0.03), (150, 70, 40))
    for k, y in enumerate((0.24, 0.38, 0.52, 0.66, 0.80)):
        c.fill(line(0.36, y, 0.74 - 0.08 * (k % 2), y, 0.05), (60, 90, 160))
    for y in (0.18, 0.40, 0.62, 0.84):
        c.fill(ring(0.22, y, 0.03, 0.055), GREY)


def envelope(c, x0, y0, x1, y1, paper=PAPER, edge=DGREY, flap=(220, 220, 210)):
    c.fill(rect(x0, y0, x1, y1, 0.03), edge)
    c.fill(rect(x0 + 0.03, y0 + 0.03, x1 - 0.03, y1 - 0.03, 0.02), paper)
    mx = (x0 + x1) / 2
    c.fill(polyline([(x0 + 0.04, y1 - 0.04), (mx, (y0 + y1) / 2 + 0.04), (x1 - 0.04, y1 - 0.04)],
                    0.035), (200, 200, 195))
    c.fill(poly([(x0 + 0.03, y0 + 0.03), (x1 - 0.03, y0 + 0.03), (mx, (y0 + y1) / 2 + 0.06)]), flap)
    c.fill(polyline([(x0 + 0.04, y0 + 0.04), (mx, (y0 + y1) / 2 + 0.06), (x1 - 0.04, y0 + 0.04)],
                    0.04), edge)


def d_messages(c):
    envelope(c, 0.06, 0.20, 0.94, 0.82, flap=(250, 240, 200))
    c.fill(circle(0.78, 0.28, 0.15), DRED)
    c.fill(circle(0.78, 0.28, 0.11), RED)


def d_email(c):
    globe(c, 0.62, 0.38, 0.34)
    envelope(c, 0.04, 0.46, 0.66, 0.92)


def d_about(c):
    c.fill(circle(0.5, 0.5, 0.45), DBLUE)
    c.fill(circle(0.5, 0.5, 0.41), vgrad(LBLUE, BLUE, 0.1, 0.9))
    glyph_i(c, 0.5, 0.52, 1.5, WHITE)


def d_question(c):
    c.fill(circle(0.5, 0.5, 0.45), DGREEN)
    c.fill(circle(0.5, 0.5, 0.41), vgrad((110, 210, 130), GREEN, 0.1, 0.9))
    glyph_q(c, 0.5, 0.44, 1.5, WHITE)


def d_warning(c, fill=YELLOW):
    tri_o = poly([(0.5, 0.04), (0.97, 0.90), (0.03, 0.90)])
    c.fill(tri_o, (150, 90, 0) if fill == YELLOW else DRED)
    c.fill(poly([(0.5, 0.13), (0.89, 0.85), (0.11, 0.85)]),
           vgrad((255, 245, 150), fill, 0.1, 0.85) if fill == YELLOW else vgrad((255, 160, 120), fill))
    glyph_excl(c, 0.5, 0.58, 1.15, DARK)


def d_reply(c):
    bubble(c, 0.06, 0.06, 0.94, 0.66, vgrad((255, 250, 220), (235, 230, 200), 0.1, 0.6), DGREY)
    c.fill(arc(0.62, 0.52, 0.22, 0.10, 180, 270), GREEN)
    c.fill(line(0.40, 0.30, 0.62, 0.30, 0.10), GREEN)
    c.fill(line(0.40, 0.52, 0.40, 0.52, 0.10), GREEN)
    c.fill(poly([(0.28, 0.30), (0.44, 0.16), (0.44, 0.44)]), GREEN)
    c.fill(arc(0.62, 0.52, 0.22, 0.10, 270, 359), GREEN)


def d_clock(c):
    c.fill(circle(0.5, 0.5, 0.45), DGREY)
    c.fill(circle(0.5, 0.5, 0.40), WHITE)
    for k in range(12):
        a = math.radians(k * 30)
        c.fill(line(0.5 + 0.31 * math.cos(a), 0.5 + 0.31 * math.sin(a),
                    0.5 + 0.36 * math.cos(a), 0.5 + 0.36 * math.sin(a), 0.04), DGREY)
    c.fill(line(0.5, 0.5, 0.5, 0.22, 0.07), DARK)
    c.fill(line(0.5, 0.5, 0.70, 0.58, 0.06), DARK)
    c.fill(circle(0.5, 0.5, 0.05), RED)


def globe(c, cx, cy, r):
    c.fill(circle(cx, cy, r), DBLUE)
    c.fill(circle(cx, cy, r * 0.93), vgrad((100, 190, 250), (30, 100, 200), cy - r, cy + r))
    land = union(ellipse(cx - 0.31 * r, cy - 0.31 * r, 0.31 * r, 0.22 * r),
                 ellipse(cx + 0.27 * r, cy + 0.22 * r, 0.29 * r, 0.36 * r),
                 ellipse(cx - 0.44 * r, cy + 0.36 * r, 0.16 * r, 0.18 * r))
    c.fill(land, (80, 180, 80))
    c.fill(minus(ellipse(cx, cy, 0.45 * r, 0.93 * r), ellipse(cx, cy, 0.36 * r, 0.89 * r)),
           (230, 240, 255))
    c.fill(line(cx - 0.9 * r, cy, cx + 0.9 * r, cy, 0.08 * r), (230, 240, 255))
    c.fill(line(cx, cy - 0.9 * r, cx, cy + 0.9 * r, 0.08 * r), (230, 240, 255))


def d_globe(c):
    globe(c, 0.5, 0.5, 0.45)


def d_lock(c):
    c.fill(arc(0.5, 0.38, 0.22, 0.12, 180, 360), DGREY)
    c.fill(line(0.28, 0.38, 0.28, 0.48, 0.12), DGREY)
    c.fill(line(0.72, 0.38, 0.72, 0.48, 0.12), DGREY)
    c.fill(arc(0.5, 0.38, 0.22, 0.06, 180, 360), (200, 200, 210))
    c.fill(rect(0.16, 0.46, 0.84, 0.92, 0.06), (120, 80, 0))
    c.fill(rect(0.19, 0.49, 0.81, 0.89, 0.04), vgrad((255, 220, 100), (220, 160, 20), 0.5, 0.9))
    c.fill(circle(0.5, 0.64, 0.07), (90, 60, 0))
    c.fill(line(0.5, 0.64, 0.5, 0.78, 0.06), (90, 60, 0))


def d_dots(c):
    for x in (0.20, 0.50, 0.80):
        c.fill(circle(x, 0.62, 0.11), DARK)


def d_small_q(c):
    glyph_q(c, 0.52, 0.40, 2.2, (0, 0, 0), 0.085)


# ---------------------------------------------------------------- cursors ---

def arrow(c, fill, edge):
    pts = [(0.03, 0.03), (0.03, 0.66), (0.18, 0.53), (0.29, 0.78), (0.38, 0.74),
           (0.27, 0.50), (0.47, 0.50)]
    c.fill(polyline(pts + [pts[0]], 0.06), edge)
    c.fill(poly(pts), fill)


def d_cur_remote(c):
    arrow(c, WHITE, (0, 0, 0))
    c.fill(rect(0.50, 0.56, 0.96, 0.92, 0.08), DBLUE)
    bubble_inner = rect(0.53, 0.59, 0.93, 0.89, 0.06)
    c.fill(bubble_inner, vgrad(LBLUE, BLUE, 0.6, 0.9))
    for x in (0.62, 0.73, 0.84):
        c.fill(circle(x, 0.74, 0.035), WHITE)


def d_cur_local(c):
    arrow(c, WHITE, (0, 0, 0))
    # a pencil: this pane is where the user writes
    c.fill(line(0.56, 0.94, 0.92, 0.58, 0.16), (0, 0, 0))
    c.fill(line(0.60, 0.90, 0.90, 0.60, 0.10), (250, 200, 60))
    c.fill(line(0.86, 0.64, 0.90, 0.60, 0.10), (230, 120, 130))
    c.fill(poly([(0.50, 0.99), (0.53, 0.86), (0.63, 0.96)]), (60, 40, 20))


def d_cur_surface(c):
    arrow(c, WHITE, (0, 0, 0))


def d_cur_split(c):
    k = (0, 0, 0)
    up = poly([(0.5, 0.02), (0.72, 0.26), (0.28, 0.26)])
    dn = poly([(0.5, 0.98), (0.72, 0.74), (0.28, 0.74)])
    c.fill(union(polyline([(0.5, 0.02), (0.74, 0.28), (0.26, 0.28), (0.5, 0.02)], 0.08),
                 polyline([(0.5, 0.98), (0.74, 0.72), (0.26, 0.72), (0.5, 0.98)], 0.08),
                 line(0.5, 0.2, 0.5, 0.8, 0.16), rect(0.06, 0.40, 0.94, 0.60)), WHITE)
    c.fill(union(up, dn, line(0.5, 0.2, 0.5, 0.8, 0.07)), k)
    c.fill(rect(0.09, 0.43, 0.91, 0.47), k)
    c.fill(rect(0.09, 0.53, 0.91, 0.57), k)


# ------------------------------------------------------------ tree images ---

def t_file(c, ticked, selected):
    if selected:
        c.fill(rect(0, 0, 1, 1), (200, 220, 250))
    c.fill(poly([(0.18, 0.04), (0.62, 0.04), (0.84, 0.26), (0.84, 0.96), (0.18, 0.96)]), DGREY)
    c.fill(poly([(0.25, 0.10), (0.58, 0.10), (0.78, 0.30), (0.78, 0.90), (0.25, 0.90)]),
           (255, 255, 240))
    c.fill(poly([(0.58, 0.10), (0.78, 0.30), (0.58, 0.30)]), (200, 200, 200))
    if ticked:
        tick(c)
    else:
        for y in (0.45, 0.60, 0.75):
            c.fill(line(0.34, y, 0.68, y, 0.07), LBLUE)


def tick(c, color=(0, 150, 0)):
    c.fill(polyline([(0.22, 0.58), (0.42, 0.80), (0.84, 0.26)], 0.24), WHITE)
    c.fill(polyline([(0.24, 0.58), (0.42, 0.78), (0.82, 0.28)], 0.14), color)


def t_folder(c, state, selected):
    if selected:
        c.fill(rect(0, 0, 1, 1), (200, 220, 250))
    d_folder(c)
    if state == 1:
        tick(c)
    elif state == 2:
        tick(c, (150, 150, 150))


def banner(label):
    w, h = 80, 16
    c = Canvas(w, h)
    c.fill(rect(0, 0, 1, 1), lambda x, y: tuple(int(a + (b - a) * x) for a, b in
                                                zip((20, 50, 130), (110, 160, 230))))
    text(c, 4, 4, label, WHITE, bold=False)
    return c


# ------------------------------------------------------------------ table ---

ICONS = [
    # id, file, drawing, sizes
    (101, 'vesk.ico', d_vesk, (32, 16)),
    (102, 'ring.ico', d_phone, (32, 16)),
    (103, 'talk.ico', d_talk, (32, 16)),
    (104, 'setup.ico', d_gear, (32, 16)),
    (105, 'alerts.ico', d_bell, (32, 16)),
    (106, 'files.ico', d_files, (32, 16)),
    (107, 'popnote.ico', d_note, (32, 16)),
    (108, 'log.ico', d_log, (32, 16)),
    (109, 'messages.ico', d_messages, (32, 16)),
    (110, 'about.ico', d_about, (32, 16)),
    (111, 'vesk_alert.ico', d_vesk_alert, (32, 16)),
    (112, 'dots.ico', d_dots, (16,)),
    (113, 'vesk_quit.ico', d_vesk_quit, (32, 16)),
    (114, 'help_q.ico', d_small_q, (12,)),
    (115, 'replies.ico', d_reply, (32, 16)),
    (118, 'question.ico', d_question, (32, 16)),
    (119, 'clock.ico', d_clock, (32, 16)),
    (120, 'email.ico', d_email, (32, 16)),
    (121, 'report.ico', d_warning, (32, 16)),
    (122, 'report_lit.ico', lambda c: d_warning(c, ORANGE), (32, 16)),
    (430, 'web.ico', d_globe, (32, 16)),
    (434, 'lock.ico', d_lock, (32, 16)),
]

CURSORS = [
    (181, 'remote.cur', d_cur_remote, (1, 1)),
    (182, 'local.cur', d_cur_local, (1, 1)),
    (183, 'surface.cur', d_cur_surface, (1, 1)),
    (184, 'split.cur', d_cur_split, (16, 16)),
]

TREE = [
    (150, 'tree_file.bmp', lambda c: t_file(c, False, False)),
    (151, 'tree_file_on.bmp', lambda c: t_file(c, True, False)),
    (152, 'tree_dir.bmp', lambda c: t_folder(c, 0, False)),
    (153, 'tree_dir_on.bmp', lambda c: t_folder(c, 1, False)),
    (154, 'tree_dir_some.bmp', lambda c: t_folder(c, 2, False)),
    (155, 'tree_file_sel.bmp', lambda c: t_file(c, False, True)),
    (156, 'tree_file_on_sel.bmp', lambda c: t_file(c, True, True)),
    (157, 'tree_dir_sel.bmp', lambda c: t_folder(c, 0, True)),
    (158, 'tree_dir_on_sel.bmp', lambda c: t_folder(c, 1, True)),
    (159, 'tree_dir_some_sel.bmp', lambda c: t_folder(c, 2, True)),
]

BANNERS = [
    (160, 'menu_local.bmp', 'Local'),
    (161, 'menu_remote.bmp', 'Remote'),
    (162, 'menu_messagelog.bmp', 'MessageLog'),
]

TREE_BG = (255, 255, 255)


def render(draw, size):
    c = Canvas(size, size)
    draw(c)
    return c.pixels()


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, 'ui', 'icons')
    png = None
    if len(argv) > 2 and argv[1] == '--png':
        png = argv[2]
        os.makedirs(png, exist_ok=True)
    os.makedirs(out, exist_ok=True)
    for rid, name, draw, sizes in ICONS:
        images = [(s, s, render(draw, s)) for s in sizes]
        write_ico(os.path.join(out, name), images)
        if png:
            for s, _, px in images:
                write_png(os.path.join(png, '%d_%d.png' % (rid, s)), s, s, px, 8 if s < 20 else 4)
    for rid, name, draw, hot in CURSORS:
        px = render(draw, 32)
        write_ico(os.path.join(out, name), [(32, 32, px)], [hot])
        if png:
            write_png(os.path.join(png, '%d.png' % rid), 32, 32, px)
    for rid, name, draw in TREE:
        px = render(draw, 16)
        write_bmp(os.path.join(out, name), 16, 16, px, TREE_BG)
        if png:
            write_png(os.path.join(png, '%d.png' % rid), 16, 16, px, 8, TREE_BG)
    for rid, name, label in BANNERS:
        c = banner(label)
        px = c.pixels()
        write_bmp(os.path.join(out, name), c.w, c.h, px, (255, 255, 255))
        if png:
            write_png(os.path.join(png, '%d.png' % rid), c.w, c.h, px, 4)
    write_rc(root)


def write_rc(root):
    lines = ["// Icons, cursors and bitmaps of vesk.exe (written by scripts/gen_icons.py).",
             "// Ids are listed in core/icon_ids.h.", ""]
    for rid, name, _, _ in ICONS:
        lines.append('%d ICON "ui/icons/%s"' % (rid, name))
    lines.append("")
    for rid, name, _, _ in CURSORS:
        lines.append('%d CURSOR "ui/icons/%s"' % (rid, name))
    lines.append("")
    for rid, name, _ in TREE:
        lines.append('%d BITMAP "ui/icons/%s"' % (rid, name))
    for rid, name, _ in BANNERS:
        lines.append('%d BITMAP "ui/icons/%s"' % (rid, name))
    with open(os.path.join(root, 'ui', 'icons.rc'), 'w') as f:
        f.write("\n".join(lines) + "\n")


if __name__ == '__main__':
    main(sys.argv)
