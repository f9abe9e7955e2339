#!/usr/bin/env python3
"""Writes the data of the demo disc's first screen (small, committed):

    makeDemoScreen.py DISC

DISC/demo/logo_n.png and logo_h.png (128 x 128 RGB: a ring on a band, the highlight brighter),
DISC/demo/cursor.png (16 x 16 RGBA arrow, hot spot at its top-left pixel), DISC/demo/checkbox.png
(the check box's bitmap array: four 20 x 20 pieces in one row, off, on, off pressed or inactive,
on pressed, between separator rows and columns of the colour of the top-left pixel),
DISC/demo/scroll.png (the scroll control's 37 pieces in one row: 16 x 16, the thumbs' caps
16 x 4 and 4 x 16; see scroll_piece),
DISC/demo/strip.png (32 x 16 RGBA: the title strip's tile, slanted bands that meet across the
tile's edges), DISC/common/ui/treeGlyphs.png (the tree view's bitmap array: 13 pieces of
16 x 20 in one row, see tree_glyph) and the tree view's 29 default icons DISC/common/ui/NAME.png
(16 x 16 RGBA, see TREE_ICONS), DISC/ui/messageFrame.png (16 x 32 RGB: the message boxes' frame, a dark blue
panel, lighter toward its top; stretched over the box) and the
language files DISC/lang/demo_en.lang and demo_de.lang from the lists beside them (with
langfile.py). Only the standard library (PNG files by pngWriter.py).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import langfile  # noqa: E402
import pngWriter  # noqa: E402

SEP = (255, 0, 255, 255)


def logo(bright):
    def px(x, y):
        d2 = (x - 64) ** 2 + (y - 64) ** 2
        if 36 ** 2 <= d2 <= 52 ** 2:
            c = (250, 200, 60) if bright else (210, 150, 30)
        elif 54 <= y <= 74:
            c = (90, 160, 230) if bright else (50, 110, 190)
        else:
            c = (40, 60, 100) if bright else (20, 30, 60)
        return c + (255,)
    return px


def cursor(x, y):
    # An arrow: the filled triangle x <= y below row 12 with a dark outline, and a short stem.
    inside = x <= y and y < 12 and x < 8 or (3 <= x <= 5 and 8 <= y <= 15 and x <= y - 4)
    if not inside:
        return (0, 0, 0, 0)
    edge = x == 0 or x == y or y == 11 or x == 3 or x == 5 or y == 15
    return (20, 20, 20, 255) if edge else (255, 255, 255, 255)


def checkbox(x, y):
    if y == 0 or y == 21 or x % 21 == 20:
        return SEP
    piece, px, py = x // 21, x % 21, y - 1
    on, down = piece in (1, 3), piece >= 2
    if px in (0, 19) or py in (0, 19):
        return (230, 230, 230, 255)
    if on and 5 <= px <= 14 and 5 <= py <= 14:
        return (60, 200, 90, 255)
    return (110, 110, 120, 255) if down else (30, 30, 40, 255)


# The scroll control's pieces: twelve parts of three states (normal, pressed, disabled) and the
# corner. Index k: 0-2 up arrow, 3-5 down arrow, 6-8 vertical thumb top cap, 9-11 its middle,
# 12-14 its bottom cap, 15-17 vertical trough, then 18-35 the same for the horizontal bar
# (left, right, left cap, middle, right cap, trough), 36 the corner.
SCROLL_PIECES = 37


def scroll_piece_size(k):
    part = (k % 18) // 3 if k < 36 else -1
    if part in (2, 4):  # thumb caps
        return (16, 4) if k < 18 else (4, 16)
    return (16, 16)


def scroll_piece(k):
    size = scroll_piece_size(k)
    state = k % 3 if k < 36 else 0
    part = (k % 18) // 3 if k < 36 else -1
    face = [(50, 70, 110), (90, 120, 180), (36, 44, 62)][state]
    mark = [(230, 230, 230), (255, 255, 120), (110, 110, 120)][state]

    def arrow(x, y, direction):
        # A triangle pointing up, down, left or right, 8 pixels across in the middle.
        u, v = (x, y) if direction in ("up", "down") else (y, x)
        if direction in ("down", "right"):
            v = 15 - v
        return 4 <= v <= 11 and abs(u - 7.5) <= (v - 4) * 0.5 + 0.5

    def px(x, y):
        if part == -1:
            return (24, 40, 72, 255)
        vertical = k < 18
        if part in (0, 1):
            direction = (("up", "down") if vertical else ("left", "right"))[part]
            edge = x in (0, 15) or y in (0, 15)
            c = (150, 170, 210) if edge else mark if arrow(x, y, direction) else face
        elif part == 5:
            c = [(24, 36, 64), (40, 56, 90), (20, 26, 40)][state]
        else:
            thumb = [(150, 170, 210), (255, 255, 120), (150, 170, 210)][state]
            along = x if vertical else y  # across the bar
            c = (90, 110, 150) if along in (0, 15) else thumb
        return c + (255,)
    return size, px


def write_scroll(path):
    sizes = [scroll_piece_size(k) for k in range(SCROLL_PIECES)]
    width = sum(w + 1 for w, _ in sizes) - 1
    starts, x = [], 0
    for w, _ in sizes:
        starts.append(x)
        x += w + 1
    pixels = {}
    for k in range(SCROLL_PIECES):
        (w, h), px = scroll_piece(k)
        for yy in range(h):
            for xx in range(w):
                pixels[(starts[k] + xx, 1 + yy)] = px(xx, yy)
    pngWriter.write(path, width, 18, lambda x, y: pixels.get((x, y), SEP))
def strip(x, y):
    # Bands 16 pixels apart along x + y, so 32 x 16 tiles seamlessly. The pictures stay small:
    # the demo runs on the smallest arenas the settings accept.
    band = (x + y) % 16 < 6
    return (70, 110, 170, 150) if band else (40, 64, 110, 90)


def message_frame(x, y):
    shade = 72 - 2 * y
    return (16 + shade // 4, 24 + shade // 3, 64 + shade)


# The tree view's glyphs: 1 a last leaf, 2 a leaf with a next sibling, 3-6 expanded parents
# (3/4 the first root, without/with a next sibling; 5/6 any other), 7-10 the same collapsed,
# 11 the line in an ancestor's column, 12 the marker under a hovered expander. Transparent
# between the strokes.
TREE_GLYPH_W, TREE_GLYPH_H, TREE_GLYPHS = 16, 20, 13
TREE_LINE = (150, 170, 210, 255)


def tree_glyph(k, x, y):
    mid_x, mid_y = 7, 9
    if k == 12:
        return (90, 120, 180, 160)
    box = 3 <= k <= 10
    if box and 3 <= x <= 11 and 5 <= y <= 13:
        if x in (3, 11) or y in (5, 13):
            return (230, 230, 230, 255)
        if y == mid_y and 5 <= x <= 9 or k >= 7 and x == mid_x and 7 <= y <= 11:
            return (255, 255, 120, 255)
        return (16, 28, 52, 255)
    first_root = k in (3, 4, 7, 8)
    has_next = k in (2, 4, 6, 8, 10, 11)
    up = not first_root and k != 12
    down = has_next
    if x == mid_x and ((up and y <= mid_y) or (down and y >= mid_y)):
        return TREE_LINE
    if k != 11 and y == mid_y and x >= mid_x:
        return TREE_LINE
    return (0, 0, 0, 0)


def write_tree_glyphs(path):
    step = TREE_GLYPH_W + 1

    def px(x, y):
        if y == 0 or y == TREE_GLYPH_H + 1 or x % step == TREE_GLYPH_W:
            return SEP
        return tree_glyph(x // step, x % step, y - 1)
    pngWriter.write(path, TREE_GLYPHS * step - 1, TREE_GLYPH_H + 2, px)


# The default icon list's pictures (its first and last name are both "default"): a colour and a
# shape each, so that every class reads apart at 16 x 16.
TREE_ICONS = [
    ("default", (200, 200, 200)), ("simgroup", (250, 200, 60)),
    ("simgroup_closed", (210, 150, 30)), ("simgroup_selected", (120, 230, 255)),
    ("simgroup_selected_closed", (60, 170, 220)), ("audio", (90, 200, 120)),
    ("camera", (220, 90, 90)), ("fxfoliage", (60, 170, 60)), ("fxlight", (255, 240, 140)),
    ("fxshapereplicator", (150, 120, 220)), ("fxsunlight", (255, 180, 60)),
    ("hidden", (120, 120, 120)), ("interior", (180, 130, 90)), ("lightning", (240, 240, 90)),
    ("shll_icon_passworded_hi", (255, 90, 90)), ("shll_icon_passworded", (190, 60, 60)),
    ("mission_area", (90, 160, 230)), ("particle", (250, 150, 200)), ("path", (160, 200, 90)),
    ("pathmarker", (120, 160, 60)), ("physical_area", (100, 210, 210)),
    ("precipitation", (140, 170, 255)), ("shape", (230, 160, 110)), ("sky", (130, 190, 250)),
    ("static_shape", (200, 140, 90)), ("sun", (255, 210, 80)), ("terrain", (130, 170, 90)),
    ("trigger", (230, 110, 230)), ("water", (60, 120, 230)),
]


def tree_icon(index, colour):
    def px(x, y):
        shape = index % 3
        if shape == 0:
            inside = 2 <= x <= 13 and 2 <= y <= 13
        elif shape == 1:
            inside = (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 36
        else:
            inside = abs(x - 7.5) + abs(y - 7.5) <= 7
        if not inside:
            return (0, 0, 0, 0)
        return (colour[0] // 2, colour[1] // 2, colour[2] // 2, 255) if (x + y) % 7 == 0 else colour + (255,)
    return px


def write_tree_pictures(disc):
    ui = os.path.join(disc, "common", "ui")
    os.makedirs(ui, exist_ok=True)
    write_tree_glyphs(os.path.join(ui, "treeGlyphs.png"))
    for index, (name, colour) in enumerate(TREE_ICONS):
        pngWriter.write(os.path.join(ui, name + ".png"), 16, 16, tree_icon(index, colour))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: makeDemoScreen.py DISC\n")
        return 1
    disc = argv[1]
    demo = os.path.join(disc, "demo")
    os.makedirs(demo, exist_ok=True)
    pngWriter.write(os.path.join(demo, "logo_n.png"), 128, 128, logo(False))
    pngWriter.write(os.path.join(demo, "logo_h.png"), 128, 128, logo(True))
    pngWriter.write(os.path.join(demo, "cursor.png"), 16, 16, cursor)
    pngWriter.write(os.path.join(demo, "checkbox.png"), 4 * 21 - 1, 22, checkbox)
    write_scroll(os.path.join(demo, "scroll.png"))
    pngWriter.write(os.path.join(demo, "strip.png"), 32, 16, strip)
    write_tree_pictures(disc)
    os.makedirs(os.path.join(disc, "ui"), exist_ok=True)
    pngWriter.write(os.path.join(disc, "ui", "messageFrame.png"), 16, 32, message_frame, alpha=False)
    lang = os.path.join(disc, "lang")
    for name in ("demo_en", "demo_de"):
        langfile.write(os.path.join(lang, name + ".txt"), os.path.join(lang, name + ".lang"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
