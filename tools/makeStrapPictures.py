#!/usr/bin/env python3
"""Writes the wrist-strap reminder's pictures of the demo disc.

    makeStrapPictures.py [DISC]      (default: the repository's disc/)

Six files DISC/strap/EU/strapA_640x480_<Language>.bmp: uncompressed 24-bit bitmaps of 640 x 480
(14-byte file header, 40-byte information header, little-endian; rows bottom-up, blue-green-red,
pixels at the data offset 54). Each shows a remote on its strap over a background of the
language's own colour, the language's name, a red band along the top and a blue band along the
bottom, so a test can tell the languages, the picture's orientation and its channel order apart.
The pictures are flat colours, so git stores them in a few kilobytes each.
"""
import os
import struct
import sys

W, H = 640, 480
TOP = (200, 30, 30)
BOTTOM = (30, 30, 200)
WHITE = (240, 240, 240)
GREY = (90, 90, 90)

# (file word, name drawn, background)
LANGUAGES = [
    ("English", "ENGLISH", (20, 90, 40)),
    ("German", "DEUTSCH", (90, 70, 20)),
    ("French", "FRANCAIS", (20, 60, 110)),
    ("Spanish", "ESPANOL", (110, 40, 70)),
    ("Italian", "ITALIANO", (40, 100, 100)),
    ("Dutch", "NEDERLANDS", (100, 60, 10)),
]

# The shared 5 x 7 capitals (tools/pixelFont.py).
from pixelFont import FONT  # noqa: E402


def picture(name, background):
    """Rows top first, each a bytearray of RGB."""
    rows = [bytearray(bytes(background) * W) for _ in range(H)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(H, y1)):
            rows[y][3 * max(0, x0):3 * min(W, x1)] = bytes(colour) * (min(W, x1) - max(0, x0))

    rect(0, 0, W, 40, TOP)
    rect(0, H - 40, W, H, BOTTOM)
    # The remote (a tall bar with buttons) and its strap (a loop from its bottom end).
    rect(290, 110, 350, 330, WHITE)
    rect(310, 130, 330, 150, GREY)
    rect(312, 190, 328, 206, GREY)
    rect(314, 330, 326, 350, GREY)
    rect(270, 350, 370, 358, GREY)
    rect(270, 350, 278, 400, GREY)
    rect(362, 350, 370, 400, GREY)
    rect(270, 392, 370, 400, GREY)
    # The language's name, 4 pixels a font dot, centred under the remote.
    scale, advance = 4, 6
    x = (W - (len(name) * advance - 1) * scale) // 2
    for ch in name:
        for r, bits in enumerate(FONT[ch]):
            for c, bit in enumerate(bits):
                if bit == "1":
                    rect(x + c * scale, 410 + r * scale, x + (c + 1) * scale,
                         410 + (r + 1) * scale, WHITE)
        x += advance * scale
    return rows


def bmp(rows):
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for i in range(0, len(row), 3):
            pixels += bytes((row[i + 2], row[i + 1], row[i]))
    offset = 54
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def main():
    disc = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "disc")
    folder = os.path.join(disc, "strap", "EU")
    os.makedirs(folder, exist_ok=True)
    for word, name, background in LANGUAGES:
        with open(os.path.join(folder, "strapA_640x480_%s.bmp" % word), "wb") as f:
            f.write(bmp(picture(name, background)))


if __name__ == "__main__":
    main()
