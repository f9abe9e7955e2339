#!/usr/bin/python3
"""Writes the game's pictures of the demo disc (Pillow): the paint projector's, the theater
order's talk dialog and briefing.

    makeGamePictures.py [DISC]      (default: the repository's disc/)

DISC/kalvo.game/paint/:
  pattern.png  128 x 128 RGBA, opaque: red 255 where x < 64, green 255 where y < 64, no blue, so
               the four quarters are yellow (top left), red (bottom left), green (top right) and
               black; the projector's red, green and blue pattern masks;
  mask.png     128 x 128 grey: 255 in the columns x >= 96, 0 elsewhere; an initial coverage with
               a quarter of the texels painted;
  paint.png    32 x 32 RGB: a 4 x 4 checker of two warm reds, the texture tiled over the paint.
DISC/kalvo.game/dialogs/ (the names that data/dialogs/theater_open.xml gives):
  theater_stage.png  256 x 256 RGB: the stage behind the talk, dark red curtains left and right of
                     a grey backdrop over brown boards;
  director.png       64 x 64 RGB: the director's portrait, a face under a black beret on blue;
  director_full.png  128 x 256 RGBA: the director standing (beret, face, dark coat, legs), clear
                     around him.
DISC/kalvo.game/briefing/ (the names that data/tasks/theater_01.xml gives):
  theater_01_before.png, theater_01_after.png
                     256 x 128 RGB: the stage with its backdrop grey, and painted red;
  theater_01_render_before.png, theater_01_render_after.png
                     128 x 128 RGB: the wall alone, grey, and red with a grey rim (the texels the
                     brush cannot reach).
The pictures are drawn with Pillow's flat rectangles and per-pixel circles (no antialiasing) and
written by tools/pngWriter.py, so their bytes are the same with any Pillow version.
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


CURTAIN = (120, 16, 24)
BACKDROP_GREY = (150, 150, 150)
PAINT_RED = (220, 30, 30)
BOARDS = (110, 70, 40)
SKIN = (236, 190, 150)
BERET = (20, 20, 24)


def disc_shape(draw_px, cx, cy, r, colour, w, h):
    """Fills the pixels whose centres lie within r of (cx, cy)."""
    for y in range(max(0, int(cy - r)), min(h, int(cy + r) + 2)):
        for x in range(max(0, int(cx - r)), min(w, int(cx + r) + 2)):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                draw_px[x, y] = colour


def stage(w, h, backdrop):
    """Curtains at the sides, the backdrop between them, boards below."""
    im = Image.new("RGB", (w, h), backdrop)
    draw = ImageDraw.Draw(im)
    floor = h * 3 // 4
    draw.rectangle((0, floor, w - 1, h - 1), fill=BOARDS)
    for i in range(0, w, 16):
        draw.rectangle((i, floor, i, h - 1), fill=(80, 50, 28))
    side = w // 6
    draw.rectangle((0, 0, side - 1, floor - 1), fill=CURTAIN)
    draw.rectangle((w - side, 0, w - 1, floor - 1), fill=CURTAIN)
    draw.rectangle((0, 0, w - 1, h // 12), fill=CURTAIN)
    return im


def portrait():
    im = Image.new("RGB", (64, 64), (60, 90, 150))
    px = im.load()
    ImageDraw.Draw(im).rectangle((14, 50, 49, 63), fill=(40, 40, 50))
    disc_shape(px, 32, 32, 18, SKIN, 64, 64)
    ImageDraw.Draw(im).rectangle((12, 10, 51, 19), fill=BERET)
    disc_shape(px, 25, 30, 2.5, BERET, 64, 64)
    disc_shape(px, 39, 30, 2.5, BERET, 64, 64)
    ImageDraw.Draw(im).rectangle((26, 41, 37, 43), fill=(150, 60, 60))
    return im


def figure():
    im = Image.new("RGBA", (128, 256), (0, 0, 0, 0))
    px = im.load()
    draw = ImageDraw.Draw(im)
    draw.rectangle((36, 70, 91, 180), fill=(40, 40, 60, 255))
    draw.rectangle((22, 76, 35, 150), fill=(40, 40, 60, 255))
    draw.rectangle((92, 76, 105, 150), fill=(40, 40, 60, 255))
    draw.rectangle((42, 181, 59, 250), fill=(30, 30, 30, 255))
    draw.rectangle((68, 181, 85, 250), fill=(30, 30, 30, 255))
    disc_shape(px, 64, 44, 24, SKIN + (255,), 128, 256)
    draw.rectangle((38, 14, 89, 26), fill=BERET + (255,))
    return im


def wall(painted):
    im = Image.new("RGB", (SIDE, SIDE), BACKDROP_GREY)
    if painted:
        ImageDraw.Draw(im).rectangle((2, 2, SIDE - 3, SIDE - 3), fill=PAINT_RED)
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
    dialogs = os.path.join(disc, "kalvo.game", "dialogs")
    os.makedirs(dialogs, exist_ok=True)
    save(stage(256, 256, BACKDROP_GREY), os.path.join(dialogs, "theater_stage.png"))
    save(portrait(), os.path.join(dialogs, "director.png"))
    save(figure(), os.path.join(dialogs, "director_full.png"))
    briefing = os.path.join(disc, "kalvo.game", "briefing")
    os.makedirs(briefing, exist_ok=True)
    save(stage(256, 128, BACKDROP_GREY), os.path.join(briefing, "theater_01_before.png"))
    save(stage(256, 128, PAINT_RED), os.path.join(briefing, "theater_01_after.png"))
    save(wall(False), os.path.join(briefing, "theater_01_render_before.png"))
    save(wall(True), os.path.join(briefing, "theater_01_render_after.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
