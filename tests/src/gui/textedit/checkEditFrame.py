#!/usr/bin/env python3
"""Checks a frame of the edit drawing disc (drawDisc/main.cs) with Pillow: the password control
draws exactly what a plain control with the text "***" draws; the focused control's selection
is filled in fillColorHL with its text in fontColorHL and its caret in cursorColor; a control
lower than its font draws the text centred on it (the canvas clips the overflow); the slider
edit's arrows are black triangles with the tips and bases where they belong.

    checkEditFrame.py SHOT
"""
import sys

from PIL import Image


def main(argv):
    im = Image.open(argv[1]).convert("RGB")
    px = im.load()
    fails = []

    def check(ok, what):
        if not ok:
            fails.append(what)

    # Password "abc" with mask "*" against a plain "***": the same pixels, and some are drawn.
    a = [px[x, y] for y in range(20, 44) for x in range(20, 220)]
    b = [px[x, y] for y in range(60, 84) for x in range(20, 220)]
    check(a == b, "password control draws three asterisks like a plain \"***\"")
    check(any(p != (255, 255, 255) for p in a), "the asterisks are drawn")

    # The selection: red fill, green text, no black text; the caret in blue.
    sel = [px[x, y] for y in range(100, 124) for x in range(20, 220)]
    check(any(r > 240 and g < 16 and bl < 16 for r, g, bl in sel), "selection fill in fillColorHL")
    check(any(g > 200 and r < 60 and bl < 60 for r, g, bl in sel), "selected text in fontColorHL")
    check(not any(max(p) < 40 for p in sel), "no text in fontColor inside the selection")
    # The one-pixel caret line falls between pixel centres and blends into the red fill.
    check(any(bl > 90 and g < 40 for r, g, bl in sel), "caret in cursorColor")

    # The low control (rows 160..163, drawing clipped to it) with "HHHH": centred, so the rows
    # it shows are the middle of the glyphs, holding the crossbar (the fullest row); text
    # displaced down to the control's top would show the glyphs' tops instead.
    dark = {y: sum(max(px[x, y]) < 100 for x in range(20, 220)) for y in range(150, 175)}
    check(all(dark[y] == 0 for y in dark if y < 160 or y > 163), "low control clips its text")
    fullest = max(dark, key=dark.get)
    check(161 <= fullest <= 162 and dark[160] > 0 and dark[163] > 0,
          "low control's text centred: crossbar at row %d" % fullest)

    # Slider arrows: strip at ax = 300 + 100 - 14 = 386, top 20, h 24, mid 32.
    ax, top, h, mid = 386, 20, 24, 32
    black = lambda p: max(p) < 40
    check(black(px[ax + 7, top + 4]), "up arrow below its tip")
    check(black(px[ax + 7, mid - 2]), "up arrow above its base")
    check(not black(px[ax + 2, top + 4]), "outside the up arrow")
    check(black(px[ax + 7, top + h - 4]), "down arrow above its tip")
    check(black(px[ax + 7, mid + 3]), "down arrow below its base")
    check(not black(px[ax + 12, top + h - 3]), "outside the down arrow")
    check(black(px[ax, top + 5]), "the strip's vertical line in fontColor")

    for f in fails:
        print("FAIL:", f)
    print("edit frame: %d failed" % len(fails))
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
