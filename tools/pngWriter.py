#!/usr/bin/env python3
"""A minimal PNG writer for the disc's and the tests' pictures, standard library only.

    import pngWriter
    pngWriter.write(path, w, h, pixel)               # pixel(x, y) -> (r, g, b, a): 8-bit RGBA
    pngWriter.write(path, w, h, pixel, alpha=False)  # pixel(x, y) -> (r, g, b): 8-bit RGB
    pngWriter.write(path, w, h, pixel, grey=True)    # pixel(x, y) -> (v,): 8-bit grey

One IDAT chunk, every row with filter 0 (none), zlib's default compression, no interlace.
"""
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
