#!/usr/bin/python3
"""Writes and dumps the engine's font cache files (".uft").

    make_font_cache.py --ttf FILE --face NAME --size N --out DIR [--range FIRST-LAST ...]
        renders the code points of the ranges (hexadecimal, default 20-7E) with FreeType at
        pixel size N and writes "DIR/NAME N (ansi).uft".
    make_font_cache.py --dump FILE
        prints a cache file in the canonical text form that the engine's tests print too.

An independent writer of the format that GFont reads: Debian's python3 with Pillow's FreeType
rendering (python3-pil). Metrics: height = ascent + descent, baseline = ascent; a glyph's
originY is the height of its top row above the baseline; advances are FreeType's rounded to
whole pixels. Glyphs with ink are packed into 256 x 256 sheets by the engine's packing rule
(rows one line height tall; a glyph ending exactly at the right edge, or a row that would end
at the bottom edge, moves on) and written as 8-bit greyscale PNGs, which the engine reads as
Alpha. Every number is little-endian except the remap entries: a zlib stream of big-endian s32
glyph indices from the first to the last mapped code point, -1 for none.
"""
import argparse
import io
import os
import struct
import sys
import zlib

SHEET = 256
VERSION = 3
NO_FIRST = 0x7FFFFFFF
RECORD = struct.Struct("<hIIIIiii")  # sheetIndex, sheetX, sheetY, width, height, originX, originY, advance


class Packer:
    """The engine's addBitmap rule; a new font starts with one empty sheet at (0, 0)."""

    def __init__(self, line_height):
        from PIL import Image

        self.Image = Image
        self.line = line_height
        self.sheets = [Image.new("L", (SHEET, SHEET), 0)]
        self.x = self.y = 0
        self.sheet = 0

    def add_sheet(self):
        self.sheets.append(self.Image.new("L", (SHEET, SHEET), 0))
        self.x = self.y = 0
        self.sheet = len(self.sheets) - 1

    def place(self, image):
        width = image.size[0]
        next_x = self.x + width
        if self.sheet < 0 or self.y + self.line >= SHEET:
            self.add_sheet()
            next_x = width
        if next_x >= SHEET:
            self.x = 0
            self.y += self.line
            next_x = width
            if self.y + self.line >= SHEET:
                self.add_sheet()
                next_x = width
        at = (self.sheet, self.x, self.y)
        self.x = next_x
        self.sheets[at[0]].paste(image, (at[1], at[2]))
        return at


def parse_range(text):
    first, _, last = text.partition("-")
    try:
        first, last = int(first, 16), int(last or first, 16)
    except ValueError:
        raise argparse.ArgumentTypeError("bad range %s" % text)
    if not 0 <= first <= last <= 0xFFFF:
        raise argparse.ArgumentTypeError("bad range %s" % text)
    return first, last


def build(ttf, face, size, ranges):
    from PIL import Image, ImageFont

    font = ImageFont.truetype(ttf, size)
    ascent, descent = font.getmetrics()
    height = ascent + descent
    if height >= SHEET:
        raise SystemExit("make_font_cache: a line of %d pixels does not fit a sheet" % height)
    packer = Packer(height)
    glyphs, remap = [], {}
    for first, last in ranges:
        for cp in range(first, last + 1):
            if cp in remap or cp == 0:
                continue
            ch = chr(cp)
            mask, (ox, oy) = font.getmask2(ch, mode="L")
            w, h = mask.size
            advance = int(font.getlength(ch) + 0.5)
            record = [-1, 0, 0, w, h, ox, ascent - oy, advance]
            if w > 0 and h > 0:
                image = Image.frombytes("L", (w, h), bytes(mask))
                record[0], record[1], record[2] = packer.place(image)
            remap[cp] = len(glyphs)
            glyphs.append(record)
    return {
        "face": face, "size": size, "charset": 0, "height": height, "baseline": ascent,
        "ascent": ascent, "descent": descent, "glyphs": glyphs,
        "sheets": packer.sheets, "pack": (packer.x, packer.y, packer.sheet), "remap": remap,
    }


def encode(font):
    out = io.BytesIO()
    face = font["face"].encode("utf-8")[:255]
    out.write(struct.pack("<I", VERSION))
    out.write(struct.pack("<B", len(face)) + face)
    out.write(struct.pack("<6I", font["size"], font["charset"], font["height"], font["baseline"],
                          font["ascent"], font["descent"]))
    out.write(struct.pack("<I", len(font["glyphs"])))
    for g in font["glyphs"]:
        out.write(RECORD.pack(*g))
    out.write(struct.pack("<I", len(font["sheets"])))
    for sheet in font["sheets"]:
        sheet.save(out, format="PNG")
    x, y, s = font["pack"]
    out.write(struct.pack("<3I", x & 0xFFFFFFFF, y & 0xFFFFFFFF, s & 0xFFFFFFFF))
    remap = font["remap"]
    if remap:
        first, last = min(remap), max(remap)
        table = b"".join(struct.pack(">i", remap.get(cp, -1)) for cp in range(first, last + 1))
        packed = zlib.compress(table)
        out.write(struct.pack("<3I", first, last, len(packed)) + packed)
    else:
        out.write(struct.pack("<2I", NO_FIRST, 0))
    return out.getvalue()


def png_length(data, at):
    """Bytes of the complete PNG stream starting at `at` (through its IEND chunk)."""
    if data[at:at + 8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("sheet is not a PNG stream")
    pos = at + 8
    while True:
        length, kind = struct.unpack_from(">I4s", data, pos)
        pos += 12 + length
        if kind == b"IEND":
            return pos - at


def decode(data):
    from PIL import Image

    pos = 0

    def take(fmt):
        nonlocal pos
        values = struct.unpack_from(fmt, data, pos)
        pos += struct.calcsize(fmt)
        return values

    (version,) = take("<I")
    if version != VERSION:
        raise ValueError("version %d" % version)
    (n,) = take("<B")
    face = data[pos:pos + n].decode("utf-8", "replace")
    pos += n
    size, charset, height, baseline, ascent, descent = take("<6I")
    (count,) = take("<I")
    glyphs = [list(take(RECORD.format)) for _ in range(count)]
    (sheet_count,) = take("<I")
    sheets = []
    for _ in range(sheet_count):
        length = png_length(data, pos)
        sheets.append(Image.open(io.BytesIO(data[pos:pos + length])).convert("L"))
        pos += length
    x, y, s = take("<3i")
    first, last = take("<2I")
    remap = {}
    if last >= first:
        (length,) = take("<I")
        table = zlib.decompress(data[pos:pos + length])
        for i in range(last - first + 1):
            (index,) = struct.unpack_from(">i", table, 4 * i)
            if index != -1:
                remap[first + i] = index
    return {
        "face": face, "size": size, "charset": charset, "height": height, "baseline": baseline,
        "ascent": ascent, "descent": descent, "glyphs": glyphs, "sheets": sheets,
        "pack": (x, y, s), "range": (first, last), "remap": remap,
    }


def canonical(font):
    """The text form the engine's font tests print for a loaded font."""
    lines = ["face %s" % font["face"],
             "size %d charset %d height %d baseline %d ascent %d descent %d" % (
                 font["size"], font["charset"], font["height"], font["baseline"],
                 font["ascent"], font["descent"])]
    for i, g in enumerate(font["glyphs"]):
        lines.append("glyph %d %d %d %d %d %d %d %d %d" % tuple([i] + list(g)))
    for i, sheet in enumerate(font["sheets"]):
        pixels = sheet.tobytes()
        lines.append("sheet %d %d %d %08x" % (i, sheet.size[0], sheet.size[1],
                                              zlib.crc32(pixels) & 0xFFFFFFFF))
    lines.append("pack %d %d %d" % font["pack"])
    for cp in sorted(font["remap"]):
        lines.append("remap %d %d" % (cp, font["remap"][cp]))
    return "\n".join(lines) + "\n"


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--ttf")
    ap.add_argument("--face")
    ap.add_argument("--size", type=int)
    ap.add_argument("--out")
    ap.add_argument("--range", type=parse_range, action="append", dest="ranges")
    ap.add_argument("--dump")
    args = ap.parse_args(argv)
    if args.dump:
        with open(args.dump, "rb") as f:
            sys.stdout.write(canonical(decode(f.read())))
        return 0
    if not (args.ttf and args.face and args.size and args.out):
        ap.error("--ttf, --face, --size and --out are needed (or --dump)")
    if args.size < 1:
        ap.error("--size must be positive")
    font = build(args.ttf, args.face, args.size, args.ranges or [(0x20, 0x7E)])
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, "%s %d (ansi).uft" % (args.face, args.size))
    with open(path, "wb") as f:
        f.write(encode(font))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
