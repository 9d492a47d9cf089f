#!/usr/bin/env python3
"""Draws the program's icon (Larkdeck.ico: 16x16 and 32x32, 32-bit) and its cursor
(Recorder.cur: 32x32 monochrome arrow) and writes them beside this script.
Run it again after changing a drawing; the files it makes are kept in the tree."""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def icon_pixels(size):
    """A blue disc with a white microphone: capsule head, stand and foot. BGRA rows, top first."""
    s = size / 32.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cx, cy = x + 0.5, y + 0.5
            r = math.hypot(cx - size / 2, cy - size / 2)
            if r > size / 2 - 0.5:
                row.append((0, 0, 0, 0))
                continue
            white = False
            # capsule head
            hx, top, bottom, half = size / 2, 6 * s, 17 * s, 3.5 * s
            if abs(cx - hx) <= half and top + half <= cy <= bottom - half:
                white = True
            if math.hypot(cx - hx, cy - (top + half)) <= half or math.hypot(cx - hx, cy - (bottom - half)) <= half:
                white = True
            # the cradle arc below the head
            d = math.hypot(cx - hx, cy - 14 * s)
            if 6 * s <= d <= 7.5 * s and cy >= 14 * s:
                white = True
            # stand and foot
            if abs(cx - hx) <= 0.9 * s + 0.3 and 21 * s <= cy <= 25 * s:
                white = True
            if abs(cx - hx) <= 5 * s and 25 * s <= cy <= 26.5 * s + 0.5:
                white = True
            shade = int(200 - 80 * (cy / size))
            row.append((255, 255, 255, 255) if white else (shade, 90, 30, 255))
        rows.append(row)
    return rows


def dib(size, pixels):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''.join(bytes(p) for row in reversed(pixels) for p in row)
    mask_stride = ((size + 31) // 32) * 4
    and_mask = b''
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        and_mask += bytes(bits)
    return header + xor + and_mask


def icon_file():
    images = [(size, dib(size, icon_pixels(size))) for size in (16, 32)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b''.join(data for _, data in images)


ARROW = [
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.........X",
    "X......XXXXX",
    "X...X..X",
    "X..XX..X",
    "X.X  X..X",
    "XX   X..X",
    "X     X..X",
    "      X..X",
    "       X..X",
    "       X..X",
    "        XX",
]


def cursor_file():
    """A 32x32 monochrome arrow with its hot spot at the tip: X black, '.' white."""
    size = 32
    stride = 4
    xor, and_mask = b'', b''
    for y in reversed(range(size)):
        line = ARROW[y] if y < len(ARROW) else ''
        xbits, abits = bytearray(stride), bytearray(b'\xff' * stride)
        for x, ch in enumerate(line):
            if ch in 'X.':
                abits[x // 8] &= ~(0x80 >> (x % 8)) & 0xFF
            if ch == '.':
                xbits[x // 8] |= 0x80 >> (x % 8)
        xor += bytes(xbits)
        and_mask += bytes(abits)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack('<II', 0x00000000, 0x00FFFFFF)
    data = header + palette + xor + and_mask
    # A cursor directory is an icon directory of type 2 whose entries hold the hot spot.
    return struct.pack('<HHH', 0, 2, 1) + struct.pack('<BBBBHHII', size, size, 2, 0, 0, 0, len(data), 22) + data


with open(os.path.join(HERE, 'Larkdeck.ico'), 'wb') as f:
    f.write(icon_file())
with open(os.path.join(HERE, 'Recorder.cur'), 'wb') as f:
    f.write(cursor_file())
