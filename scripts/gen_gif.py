#!/usr/bin/env python3
"""Writes data/vesk.gif, the sample picture of the personal web page.

A 64x64 drawing of the program's speech bubble, painted with the drawing code
of gen_icons.py, put on a white background and stored as a GIF89a with a
palette of its own colours and a plain LZW encoder.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_icons as gi  # noqa: E402

SIZE = 64
BACKGROUND = (255, 255, 255)


def picture():
    c = gi.Canvas(SIZE, SIZE)
    c.fill(gi.rect(0, 0, 1, 1), BACKGROUND)
    gi.d_vesk(c)
    c.fill(gi.circle(0.80, 0.80, 0.17), gi.DGREEN)
    c.fill(gi.circle(0.80, 0.80, 0.135), gi.GREEN)
    c.fill(gi.polyline([(0.72, 0.80), (0.78, 0.86), (0.88, 0.74)], 0.05), gi.WHITE)
    return [p[:3] for p in c.pixels()]


def quantise(pixels, limit=256):
    """Rounds the colours until at most `limit` remain; returns palette, indices."""
    shift = 0
    while True:
        mask = 0xFF & ~((1 << shift) - 1)
        cols = [(r & mask, g & mask, b & mask) for r, g, b in pixels]
        palette = sorted(set(cols))
        if len(palette) <= limit:
            index = {c: i for i, c in enumerate(palette)}
            return palette, [index[c] for c in cols]
        shift += 1


def lzw(indices, min_size):
    """GIF-flavoured LZW: variable code width up to 12 bits, LSB-first packing."""
    clear = 1 << min_size
    end = clear + 1
    out = bytearray()
    acc = 0
    nbits = 0

    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    nxt = end + 1
    width = min_size + 1
    emit(clear, width)
    prefix = ()
    for k in indices:
        cand = prefix + (k,)
        if cand in table:
            prefix = cand
            continue
        emit(table[prefix], width)
        if nxt < 4096:
            table[cand] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {(i,): i for i in range(clear)}
            nxt = end + 1
            width = min_size + 1
        prefix = (k,)
    if prefix:
        emit(table[prefix], width)
    emit(end, width)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif(w, h, palette, indices):
    bits = max(1, (len(palette) - 1).bit_length())
    size = 1 << bits
    pal = bytearray()
    for c in palette:
        pal += bytes(c)
    pal += bytes(3 * (size - len(palette)))
    min_size = max(2, bits)
    data = lzw(indices, min_size)
    blocks = bytearray()
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        blocks += bytes((len(part),)) + part
    out = bytearray(b'GIF89a')
    out += struct.pack('<HHBBB', w, h, 0x80 | ((bits - 1) << 4) | (bits - 1), 0, 0)
    out += pal
    out += b'\x2c' + struct.pack('<HHHHB', 0, 0, w, h, 0)
    out += bytes((min_size,)) + blocks + b'\x00'
    out += b'\x3b'
    return bytes(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    palette, indices = quantise(picture())
    with open(os.path.join(root, 'data', 'vesk.gif'), 'wb') as f:
        f.write(gif(SIZE, SIZE, palette, indices))


if __name__ == '__main__':
    main()
