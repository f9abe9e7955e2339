#!/usr/bin/env python3
"""A writer of ".tpl" texture palette files for tests and fuzz seeds.

Written from the file layout in sdk/tpl/tpl.h (big-endian header, descriptor table, texture and
palette headers, 32-byte aligned images and palettes); the images come from texWriter.py's
independent tile writer, which also gives each texel's expected expansion.

    tplWriter.py OUT.tpl OUT.expect

OUT.expect (little-endian): u32 texture count, then per texture u32 width, u32 height and the
expected texels of level 0 (u32 0xAARRGGBB, rows).
"""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import texWriter  # noqa: E402

# (format, palette format, width, height, min filter, max LOD): RGB565 with a mip chain, RGBA8,
# C8 with an RGB5A3 palette, I4 at an odd size.
TEXTURES = [(4, 0, 16, 8, 2, 4), (6, 0, 12, 12, 1, 0), (9, 2, 8, 8, 0, 0), (0, 0, 13, 5, 1, 0)]


def align(buf, n=32):
    while len(buf) % n:
        buf.append(0)


def build(rng):
    n = len(TEXTURES)
    out = bytearray(struct.pack(">3I", 0x0020AF30, n, 12))
    table = len(out)
    out += bytes(8 * n)
    expect = []
    for i, (fmt, pf, w, h, minf, maxlod) in enumerate(TEXTURES):
        levels = min(maxlod + 1, texWriter.natural(w, h)) if minf >= 2 else 1
        entries = 256 if fmt == 9 else 0
        palette = [rng.randrange(65536) for _ in range(entries)]
        chain = texWriter.chain(fmt, w, h, levels, rng, palette, pf)
        align(out)
        image = len(out)
        for lvl in chain:
            out += lvl.data
        pal_hdr = 0
        if entries:
            align(out)
            pal_data = len(out)
            out += b"".join(struct.pack(">H", p) for p in palette)
            align(out, 4)
            pal_hdr = len(out)
            out += struct.pack(">HBBII", entries, 0, 0, pf, pal_data)
        align(out, 4)
        tex_hdr = len(out)
        out += struct.pack(">HHIIIIIIfBBBB", h, w, fmt, image, 0, 1, minf, 1, 0.0, 0, 0, maxlod, 0)
        struct.pack_into(">II", out, table + 8 * i, tex_hdr, pal_hdr)
        expect.append((w, h, chain[0].expect))
    align(out)
    return bytes(out), expect


def main():
    data, expect = build(random.Random(3124))
    with open(sys.argv[1], "wb") as f:
        f.write(data)
    with open(sys.argv[2], "wb") as f:
        f.write(struct.pack("<I", len(expect)))
        for w, h, texels in expect:
            f.write(struct.pack("<2I", w, h))
            f.write(struct.pack("<%dI" % len(texels), *texels))


if __name__ == "__main__":
    main()
