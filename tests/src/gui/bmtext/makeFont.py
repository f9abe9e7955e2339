#!/usr/bin/env python3
"""Writes the bitmap text test disc's font by hand: DISC/bt/blocks.fnt, a text description of
solid blocks, and its 64 x 64 page DISC/bt/blocks.png (white with alpha), with Pillow.

    makeFont.py DISC

Glyphs: "A" (65) and "B" (66) 8 x 16 advancing 10, the blank advancing 6, e-acute (233) 8 x 16
offset by (2, 3), a 6 x 6 default character (id -1) 5 down advancing 9; kerning A-B -2; line
height 20. The last kerning line (A-A -5) has no line feed, so the reader ignores it.
"""
import os
import sys

from PIL import Image

DESCRIPTION = (
    'info face="Blocks" size=16\n'
    "common lineHeight=20 base=16 scaleW=64 scaleH=64 pages=1 packed=0\n"
    'page id=0 file="blocks.png"\n'
    "chars count=5\n"
    "char id=65 x=0 y=0 width=8 height=16 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n"
    "char id=66 x=8 y=0 width=8 height=16 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n"
    "char id=233 x=16 y=0 width=8 height=16 xoffset=2 yoffset=3 xadvance=10 page=0 chnl=15\n"
    "char id=-1 x=24 y=0 width=6 height=6 xoffset=0 yoffset=5 xadvance=9 page=0 chnl=15\n"
    "kernings count=2\n"
    "kerning first=65 second=66 amount=-2\n"
    "kerning first=65 second=65 amount=-5"
)
# (x, width, height) of each block on the page's top row.
BLOCKS = ((0, 8, 16), (8, 8, 16), (16, 8, 16), (24, 6, 6))


def main():
    folder = os.path.join(sys.argv[1], "bt")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "blocks.fnt"), "w", newline="") as f:
        f.write(DESCRIPTION)
    page = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    for x0, w, h in BLOCKS:
        page.paste((255, 255, 255, 255), (x0, 0, x0 + w, h))
    page.save(os.path.join(folder, "blocks.png"))


if __name__ == "__main__":
    main()
