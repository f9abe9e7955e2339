#!/usr/bin/python3
"""Writes and dumps bitmap-font descriptions (the text form read by the bitmap-font text control).

    make_bmfont.py --ttf FILE --size N --out DIR/NAME [--range FIRST-LAST ...]
        renders the code points of the ranges (hexadecimal, default 20-7E and A0-FF, Latin-1)
        with FreeType at pixel size N and writes DIR/NAME.fnt (lines "info", "common", "page",
        "chars", "char", "kernings" and "kerning", each ending in a line feed) and its page image
        DIR/NAME_0.png (white glyphs, their coverage in the alpha channel).
    make_bmfont.py --dump FILE
        prints a description's values in a fixed form: common values, page, one line per char
        and per kerning pair, in file order.

Debian's python3 with Pillow's FreeType (python3-pil) and fonts-dejavu-core. Metrics: line
height = ascent + descent, base = ascent; a glyph's rectangle is its ink box (none for a glyph
without ink), its xoffset and yoffset the ink's place right of the pen and below the top of the
line, its xadvance FreeType's advance rounded to whole pixels. Glyphs are packed in rows, one
pixel apart, into a page 256 pixels wide (512 from size 28) whose height is the next power of
two. Kerning comes from the font's own pair adjustments (the pair's advance laid out with the
font's kerning less the same without it, rounded to whole pixels); the reader
keeps at most 15 pairs per first character, so the 15 largest adjustments of each are written.
NAME must hold no blank: page file names in a description cannot.
"""
import argparse
import os
import sys

MAX_PAIRS = 15


def parse_ranges(values):
    codes = []
    for r in values or ["20-7E", "A0-FF"]:
        first, _, last = r.partition("-")
        codes.extend(range(int(first, 16), int(last or first, 16) + 1))
    return sorted(set(codes))


def build(ttf, size, out, codes):
    from PIL import Image, ImageDraw, ImageFont

    font = ImageFont.truetype(ttf, size, layout_engine=ImageFont.Layout.BASIC)
    shaped = ImageFont.truetype(ttf, size)  # the default engine applies the font's kerning
    ascent, descent = font.getmetrics()
    line_height, base = ascent + descent, ascent
    width = 512 if size >= 28 else 256
    glyphs = []
    x = y = row = 0
    pad = 2 * size
    for code in codes:
        ch = chr(code)
        # The ink box, from the glyph drawn with its pen at (pad, 0) and the line's top at 0.
        ink = Image.new("L", (4 * size + pad, 2 * line_height), 0)
        ImageDraw.Draw(ink).text((pad, 0), ch, font=font, fill=255, anchor="la")
        box = ink.getbbox()
        if box:
            x0, y0, w, h = box[0] - pad, box[1], box[2] - box[0], box[3] - box[1]
        else:
            x0, y0, w, h = 0, 0, 0, 0
        if x + w > width:
            x, y, row = 0, y + row + 1, 0
        glyphs.append((code, x, y, w, h, x0, y0, int(round(font.getlength(ch)))))
        x += w + 1
        row = max(row, h)
    height = 1
    while height < y + row:
        height *= 2
    page = Image.new("RGBA", (width, height), (255, 255, 255, 0))
    for code, gx, gy, w, h, x0, y0, _ in glyphs:
        if w and h:
            mask = Image.new("L", (w, h), 0)
            ImageDraw.Draw(mask).text((-x0, -y0), chr(code), font=font, fill=255, anchor="la")
            page.paste(Image.new("RGBA", (w, h), (255, 255, 255, 255)), (gx, gy), mask)
    pairs = []
    for a in codes:
        found = []
        for b in codes:
            pair = chr(a) + chr(b)
            amount = int(round(shaped.getlength(pair) - shaped.getlength(pair, features=["-kern"])))
            if amount:
                found.append((-abs(amount), b, amount))
        found.sort()
        pairs.extend((a, b, amount) for _, b, amount in sorted(found[:MAX_PAIRS], key=lambda p: p[1]))
    name = os.path.basename(out)
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    page.save(out + "_0.png")
    lines = ['info face="%s" size=%d bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 '
             'aa=1 padding=0,0,0,0 spacing=1,1 outline=0' % (name, size),
             "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0"
             % (line_height, base, width, height),
             'page id=0 file="%s_0.png"' % name,
             "chars count=%d" % len(glyphs)]
    for code, gx, gy, w, h, x0, y0, adv in glyphs:
        lines.append("char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d "
                     "page=0 chnl=15" % (code, gx, gy, w, h, x0, y0, adv))
    lines.append("kernings count=%d" % len(pairs))
    for a, b, amount in pairs:
        lines.append("kerning first=%d second=%d amount=%d" % (a, b, amount))
    with open(out + ".fnt", "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def dump(path):
    keys = {"common": ("lineHeight", "base", "scaleW", "scaleH"), "page": ("id", "file"),
            "char": ("id", "x", "y", "width", "height", "xoffset", "yoffset", "xadvance"),
            "kerning": ("first", "second", "amount")}
    with open(path, "rb") as f:
        for raw in f.read().split(b"\n")[:-1]:
            words = raw.decode("latin-1").split(" ")
            if words[0] not in keys:
                continue
            values = dict(w.split("=", 1) for w in words[1:] if "=" in w)
            print(words[0] + " " + " ".join("%s=%s" % (k, values.get(k, "-")) for k in keys[words[0]]))


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--ttf")
    p.add_argument("--size", type=int)
    p.add_argument("--out")
    p.add_argument("--range", action="append")
    p.add_argument("--dump")
    a = p.parse_args(argv[1:])
    if a.dump:
        dump(a.dump)
        return 0
    if not (a.ttf and a.size and a.out) or " " in os.path.basename(a.out):
        p.error("--ttf, --size and --out (a NAME without blanks) are needed")
    build(a.ttf, a.size, a.out, parse_ranges(a.range))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
