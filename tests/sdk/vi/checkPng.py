#!/usr/bin/env python3
"""Checks that a file is a valid 8-bit RGB PNG of the given size (every chunk's CRC, the
image data inflated to the exact size, filter bytes known) and, optionally, the colour of pixel
(0, 0) after unfiltering.

    checkPng.py FILE WIDTH HEIGHT [R G B]
"""
import struct
import sys
import zlib


def fail(msg):
    print(f"{sys.argv[1]}: {msg}")
    sys.exit(1)


def main():
    path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    want = tuple(int(v) for v in sys.argv[4:7]) if len(sys.argv) >= 7 else None
    try:
        data = open(path, "rb").read()
    except OSError as e:
        fail(f"cannot be read: {e}")
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("expected the PNG signature")
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        if pos + 8 > len(data):
            fail("cut chunk header")
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        crc = data[pos + 8 + n:pos + 12 + n]
        if len(body) != n or len(crc) != 4 or zlib.crc32(kind + body) != struct.unpack(">I", crc)[0]:
            fail(f"bad chunk {kind!r}")
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
        if kind == b"IEND":
            break
    if ihdr is None or ihdr[:4] != (w, h, 8, 2):
        fail(f"expected IHDR {w}x{h} 8-bit RGB, got {ihdr}")
    raw = zlib.decompress(idat)
    stride = 1 + 3 * w
    if len(raw) != stride * h:
        fail(f"expected {stride * h} bytes of image data, got {len(raw)}")
    if any(raw[y * stride] > 4 for y in range(h)):
        fail("unknown filter type")
    if want:
        # Pixel (0, 0): the first row's filters 0 (none), 1 (sub) and 2 (up) leave it as stored,
        # 3 (average) adds nothing from outside, 4 (Paeth) neither.
        got = tuple(raw[1:4])
        if got != want:
            fail(f"expected pixel (0, 0) {want}, got {got}")
    print(f"{path}: valid {w}x{h} RGB PNG")


main()
