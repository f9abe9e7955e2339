#!/usr/bin/python3
"""Writes the paint projector's pictures of the demo disc (Pillow).

    makeGamePictures.py [DISC]      (default: the repository's disc/)

DISC/kalvo.game/paint/:
  pattern.png  128 x 128 RGBA, opaque: red 255 where x < 64, green 255 where y < 64, no blue, so
               the four quarters are yellow (top left), red (bottom left), green (top right) and
               black; the projector's red, green and blue pattern masks;
  mask.png     128 x 128 grey: 255 in the columns x >= 96, 0 elsewhere; an initial coverage with
               a quarter of the texels painted;
  paint.png    32 x 32 RGB: a 4 x 4 checker of two warm reds, the texture tiled over the paint.
The pictures are drawn with Pillow's flat rectangles (no antialiasing) and written by
tools/pngWriter.py, so their bytes are the same with any Pillow version.
"""
import os
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pngWriter  # noqa: E402

SIDE = 128


def pattern():
    im = Image.new("RGBA", (SIDE, SIDE), (0, 0, 0, 255))
    px = im.load()
    for y in range(SIDE):
        for x in range(SIDE):
            px[x, y] = (255 if x < 64 else 0, 255 if y < 64 else 0, 0, 255)
    return im


def mask():
    im = Image.new("L", (SIDE, SIDE), 0)
    ImageDraw.Draw(im).rectangle((96, 0, SIDE - 1, SIDE - 1), fill=255)
    return im


def paint():
    im = Image.new("RGB", (32, 32), (200, 40, 30))
    draw = ImageDraw.Draw(im)
    for j in range(4):
        for i in range(4):
            if (i + j) % 2:
                draw.rectangle((i * 8, j * 8, i * 8 + 7, j * 8 + 7), fill=(240, 110, 60))
    return im


def save(im, path):
    px = im.load()
    w, h = im.size
    if im.mode == "L":
        pngWriter.write(path, w, h, lambda x, y: (px[x, y],), grey=True)
    elif im.mode == "RGB":
        pngWriter.write(path, w, h, lambda x, y: px[x, y], alpha=False)
    else:
        pngWriter.write(path, w, h, lambda x, y: px[x, y])


def main(argv):
    disc = argv[0] if argv else os.path.join(HERE, "..", "disc")
    folder = os.path.join(disc, "kalvo.game", "paint")
    os.makedirs(folder, exist_ok=True)
    save(pattern(), os.path.join(folder, "pattern.png"))
    save(mask(), os.path.join(folder, "mask.png"))
    save(paint(), os.path.join(folder, "paint.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
