#!/usr/bin/env python3
"""A minimal PNG writer for the disc's and the tests' pictures, standard library only.

    import pngWriter
    pngWriter.write(path, w, h, pixel)               # pixel(x, y) -> (r, g, b, a): 8-bit RGBA
    pngWriter.write(path, w, h, pixel, alpha=False)  # pixel(x, y) -> (r, g, b): 8-bit RGB
    pngWriter.write(path, w, h, pixel, grey=True)    # pixel(x, y) -> (v,): 8-bit grey

One IDAT chunk, every row with filter 0 (none), zlib's default compression, no interlace.

    pngWriter.py rain FOLDER   # FOLDER/rain_drops.png and FOLDER/rain_splash.png

The rain's atlases: 4 x 4 drop streaks of 16 x 16 pixels (each cell a pale blue-white streak of
its own length and place, fading towards its top) and 2 x 2 splash frames of 16 x 16 (a ring
widening and fading from frame 0, upper left, to frame 3, lower right).
"""
import math
import os
import sys
import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write(path, w, h, pixel, alpha=True, grey=False):
    """Writes the w x h picture pixel(x, y) to path (colour type 6 with alpha, else 2; 0 for
    grey)."""
    rows = b"".join(b"\0" + bytes(c for x in range(w) for c in pixel(x, y)) for y in range(h))
    header = struct.pack(">IIBBBBB", w, h, 8, 0 if grey else (6 if alpha else 2), 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(rows))
                + _chunk(b"IEND", b""))


def _drop(x, y):
    """The drop atlas: cell (column, row) = (x // 16, y // 16) holds a streak 1 pixel wide (2 for
    the odd cells) whose length grows with the cell index."""
    index = (y // 16) * 4 + x // 16
    cx, cy = x % 16, y % 16
    length = 6 + index % 8
    top = (16 - length) // 2 + (index // 8)
    width = 2 if index % 2 else 1
    if not (7 <= cx < 7 + width and top <= cy < top + length):
        return (200, 215, 235, 0)
    # Fading towards the top: the head of the drop is the brightest.
    alpha = 90 + (150 * (cy - top + 1)) // length
    return (200, 215, 235, alpha)


def _splash(x, y):
    """The splash atlas: frame (x // 16) + 2 (y // 16), a ring of radius 2 + 1.8 frame, fading."""
    frame = (y // 16) * 2 + x // 16
    dx, dy = x % 16 - 7.5, (y % 16 - 7.5) * 2.0  # flattened: a ring lying on the ground
    r = math.hypot(dx, dy)
    radius = 2.0 + 1.8 * frame
    if abs(r - radius) > 1.0 or abs(dy) > 7.5:
        return (210, 225, 240, 0)
    return (210, 225, 240, 200 - 45 * frame)


def write_rain(folder):
    """The rain's two atlases into folder."""
    write(os.path.join(folder, "rain_drops.png"), 64, 64, _drop)
    write(os.path.join(folder, "rain_splash.png"), 32, 32, _splash)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "rain":
        sys.stderr.write("usage: pngWriter.py rain FOLDER\n")
        sys.exit(2)
    write_rain(sys.argv[2])
