#!/usr/bin/python3
"""Writes the save banner's pictures of the demo disc (Pillow).

    makeBannerPictures.py [DISC]      (default: the repository's disc/)

DISC/NandIcon/wii.png, the 192 x 64 banner picture, and DISC/NandIcon/k3wii1.png to k3wii8.png,
the eight 48 x 48 icons that the game's save set-up loads and the data management screen shows
in turn. All three are 8-bit RGBA
pictures; the game's save set-up loads them through the texture manager in the console's RGB5A3
format (an alpha of 224 and above stores as opaque, below as 3-bit alpha), so each has opaque
parts, fully clear corners and a half-clear band to show both kinds of texel. Only flat shapes
are drawn (no font, no antialiasing), so the pixels are the same with any Pillow version, and
the files are written by tools/pngWriter.py, so their bytes are too.
"""
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngWriter  # noqa: E402

SKY_TOP = (24, 40, 72)
SKY_BOTTOM = (70, 30, 110)
TEXT = (250, 220, 60)
SHADOW = (0, 0, 0, 96)
BALL = [(220, 40, 40), (40, 200, 40), (40, 40, 220)]

# The shared 5 x 7 capitals (tools/pixelFont.py).
from pixelFont import FONT  # noqa: E402


def words(draw, text, x, y, scale, colour):
    """Draws text in FONT's capitals from (x, y), each glyph cell 6 x 8 units of `scale` pixels."""
    for ch in text:
        for row, bits in enumerate(FONT.get(ch, ["00000"] * 7)):
            for col, bit in enumerate(bits):
                if bit == "1":
                    x0, y0 = x + col * scale, y + row * scale
                    draw.rectangle([x0, y0, x0 + scale - 1, y0 + scale - 1], fill=colour + (255,))
        x += 6 * scale


def banner():
    w, h = 192, 64
    image = Image.new("RGBA", (w, h))
    draw = ImageDraw.Draw(image)
    for y in range(h):
        t = y / (h - 1)
        colour = tuple(round(a + (b - a) * t) for a, b in zip(SKY_TOP, SKY_BOTTOM))
        draw.line([(0, y), (w - 1, y)], fill=colour + (255,))
    # Half-clear band along the bottom and clear corners (4 x 4 squares).
    draw.rectangle([0, h - 8, w - 1, h - 1], fill=SKY_BOTTOM + (128,))
    for x0, y0 in ((0, 0), (w - 4, 0), (0, h - 4), (w - 4, h - 4)):
        draw.rectangle([x0, y0, x0 + 3, y0 + 3], fill=(0, 0, 0, 0))
    words(draw, "KALVO", 36, 6, 4, TEXT)
    words(draw, "PARTY", 66, 40, 2, (240, 240, 240))
    for i, colour in enumerate(BALL):
        draw.ellipse([148 + 12 * i, 38, 157 + 12 * i, 47], fill=colour + (255,))
    return image


ICONS = 8  # the save set-up loads k3wii1 .. k3wii8


def icon(frame):
    """A ball over a clear ground, bouncing: even frames up, odd frames down and squashed; the
    ball's colour steps through BALL."""
    image = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse([10, 38, 37, 45], fill=SHADOW)
    colour = BALL[frame % len(BALL)] + (255,)
    up = frame % 2 == 0
    if up:
        draw.ellipse([12, 4, 35, 27], fill=colour)
    else:
        draw.ellipse([10, 16, 37, 37], fill=colour)
    draw.rectangle([20, 8 if up else 20, 23, 11 if up else 23], fill=(255, 255, 255, 255))
    return image


def main():
    disc = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "disc")
    folder = os.path.join(disc, "NandIcon")
    os.makedirs(folder, exist_ok=True)
    pictures = [("wii.png", banner())] + [("k3wii%d.png" % (f + 1), icon(f)) for f in range(ICONS)]
    for name, image in pictures:
        px = image.load()
        pngWriter.write(os.path.join(folder, name), image.width, image.height,
                        lambda x, y: px[x, y])
    return 0


if __name__ == "__main__":
    sys.exit(main())
