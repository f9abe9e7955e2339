#!/usr/bin/env python3
"""An independent writer of the GPU's tiled texture formats, for test data.

Written from the tile layouts (docs/gpu.md), not from the GPU's code: random raw texel values are
packed into big-endian tiles (junk in the part of edge tiles outside a level), mip levels follow
one another, and each texel's expansion to 8-bit A, R, G, B is computed here from the raw value.

    texWriter.py > cases.bin        writes every format at odd sizes with mip chains
    texWriter.py --dds OUT.dds OUT.cmpr   one 16 x 12 CMPR texture as a BC1 DDS file and as tiles

cases.bin (little-endian): b"KTEX", u32 case count, then per case
    u32 fmt, u32 palette format, u32 width, u32 height, u32 levels, u32 data bytes,
    u32 palette entries, data, palette (big-endian u16 entries),
    expected texels of every level (u32 0xAARRGGBB, rows).
"""
import random
import struct
import sys

TILES = {0: (8, 8, 32), 1: (8, 4, 32), 2: (8, 4, 32), 3: (4, 4, 32), 4: (4, 4, 32),
         5: (4, 4, 32), 6: (4, 4, 64), 8: (8, 8, 32), 9: (8, 4, 32), 10: (4, 4, 32),
         14: (8, 8, 32)}


def e4(v): return v * 17
def e5(v): return (v << 3) | (v >> 2)
def e6(v): return (v << 2) | (v >> 4)
def e3(v): return (v << 5) | (v << 2) | (v >> 1)
def argb(a, r, g, b): return (a << 24) | (r << 16) | (g << 8) | b


def c565(v): return argb(255, e5(v >> 11), e6((v >> 5) & 63), e5(v & 31))


def c5a3(v):
    if v & 0x8000:
        return argb(255, e5((v >> 10) & 31), e5((v >> 5) & 31), e5(v & 31))
    return argb(e3((v >> 12) & 7), e4((v >> 8) & 15), e4((v >> 4) & 15), e4(v & 15))


def cia8(v): return argb(v >> 8, v & 255, v & 255, v & 255)


PALETTE = {0: cia8, 1: c565, 2: c5a3}


def rand16(rng, pf):
    v = rng.randrange(65536)
    return v


class Level:
    """Raw values of one level and their expansion."""

    def __init__(self, fmt, w, h, rng, palette, pf):
        self.w, self.h = w, h
        self.fmt = fmt
        tw, th, nb = TILES[fmt]
        tx, ty = (w + tw - 1) // tw, (h + th - 1) // th
        self.data = bytearray()
        self.expect = [0] * (w * h)
        for by in range(ty):
            for bx in range(tx):
                self.data += self.tile(bx * tw, by * th, tw, th, rng, palette, pf)

    def put(self, x, y, c):
        if x < self.w and y < self.h:
            self.expect[y * self.w + x] = c

    def tile(self, x0, y0, tw, th, rng, palette, pf):
        f = self.fmt
        n = tw * th
        out = bytearray()
        if f == 14:
            for b in range(4):
                c0, c1 = rng.randrange(65536), rng.randrange(65536)
                if rng.random() < 0.1:
                    c1 = c0  # three-colour block with equal ends
                idx = rng.randrange(1 << 32)
                out += struct.pack(">HHI", c0, c1, idx)
                a, bb = c565(c0), c565(c1)
                comp = lambda c, s: (c >> s) & 255
                if c0 > c1:
                    p2 = argb(255, *[(2 * comp(a, s) + comp(bb, s)) // 3 for s in (16, 8, 0)])
                    p3 = argb(255, *[(comp(a, s) + 2 * comp(bb, s)) // 3 for s in (16, 8, 0)])
                else:
                    p2 = argb(255, *[(comp(a, s) + comp(bb, s)) // 2 for s in (16, 8, 0)])
                    p3 = 0
                pal = [a, bb, p2, p3]
                for r in range(4):
                    for c in range(4):
                        k = (idx >> (30 - 2 * (r * 4 + c))) & 3
                        self.put(x0 + (b & 1) * 4 + c, y0 + (b >> 1) * 4 + r, pal[k])
            return out
        vals = []
        for i in range(n):
            x, y = x0 + i % tw, y0 + i // tw
            if f in (0, 8):
                v = rng.randrange(16)
                c = argb(e4(v), e4(v), e4(v), e4(v)) if f == 0 else PALETTE[pf](palette[v])
            elif f in (1, 9):
                v = rng.randrange(256)
                c = argb(v, v, v, v) if f == 1 else PALETTE[pf](palette[v])
            elif f == 2:
                v = rng.randrange(256)
                c = argb(e4(v >> 4), e4(v & 15), e4(v & 15), e4(v & 15))
            elif f == 10:
                v = rng.randrange(65536)
                c = PALETTE[pf](palette[v & 0x3FFF])
            elif f == 6:
                v = rng.randrange(1 << 32)
                c = v
            else:
                v = rng.randrange(65536)
                c = {3: cia8, 4: c565, 5: c5a3}[f](v)
            vals.append(v)
            self.put(x, y, c)
        if f in (0, 8):
            for i in range(0, n, 2):
                out.append((vals[i] << 4) | vals[i + 1])
        elif f in (1, 2, 9):
            out += bytes(vals)
        elif f == 6:
            for v in vals:
                out += bytes([v >> 24, (v >> 16) & 255])
            for v in vals:
                out += bytes([(v >> 8) & 255, v & 255])
        else:
            for v in vals:
                out += struct.pack(">H", v)
        return out


def chain(fmt, w, h, levels, rng, palette=None, pf=0):
    out = []
    for _ in range(levels):
        out.append(Level(fmt, w, h, rng, palette, pf))
        w, h = max(w // 2, 1), max(h // 2, 1)
    return out


def natural(w, h):
    n = 1
    while w > 1 or h > 1:
        w, h = max(w // 2, 1), max(h // 2, 1)
        n += 1
    return n


def cases(rng):
    sizes = [(1, 1), (5, 3), (13, 9), (33, 17), (64, 8)]
    plain = [(f, 0) for f in (0, 1, 2, 3, 4, 5, 6, 14)]
    pal = [(8, 0), (8, 1), (9, 1), (9, 2), (10, 2), (10, 0)]
    for fmt, pf in plain + pal:
        for w, h in sizes:
            levels = natural(w, h) if (w + h) % 2 == 0 else 1
            entries = {8: 16, 9: 256, 10: 16384}.get(fmt, 0)
            palette = [rng.randrange(65536) for _ in range(entries)]
            yield fmt, pf, w, h, chain(fmt, w, h, levels, rng, palette, pf), palette


def write_cases(f):
    rng = random.Random(24)
    all_cases = list(cases(rng))
    f.write(b"KTEX" + struct.pack("<I", len(all_cases)))
    for fmt, pf, w, h, levels, palette in all_cases:
        data = b"".join(bytes(l.data) for l in levels)
        f.write(struct.pack("<7I", fmt, pf, w, h, len(levels), len(data), len(palette)))
        f.write(data)
        f.write(b"".join(struct.pack(">H", p) for p in palette))
        for l in levels:
            f.write(struct.pack("<%dI" % len(l.expect), *l.expect))


def write_dds(dds_path, tiles_path):
    """One 16 x 12 CMPR texture: its blocks rewritten as BC1 (little-endian colours, index rows
    with texel 0 in the low bits) in a DDS file, and the CMPR tiles themselves."""
    rng = random.Random(7)
    w, h = 16, 12
    (lvl,) = chain(14, w, h, 1, rng)
    blocks = {}
    tiles_x = (w + 7) // 8
    for t in range(len(lvl.data) // 32):
        tx, ty = t % tiles_x, t // tiles_x
        for b in range(4):
            c0, c1, idx = struct.unpack(">HHI", lvl.data[t * 32 + b * 8: t * 32 + b * 8 + 8])
            rows = []
            for r in range(4):
                byte = (idx >> (24 - 8 * r)) & 255
                rev = 0
                for c in range(4):
                    rev |= ((byte >> (6 - 2 * c)) & 3) << (2 * c)
                rows.append(rev)
            blocks[(ty * 2 + (b >> 1), tx * 2 + (b & 1))] = struct.pack("<HH4B", c0, c1, *rows)
    bw, bh = (w + 3) // 4, (h + 3) // 4
    body = b"".join(blocks[(y, x)] for y in range(bh) for x in range(bw))
    hdr = struct.pack("<4s7I44x", b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000, h, w,
                      len(body), 0, 1)
    pf = struct.pack("<2I4s5I", 32, 0x4, b"DXT1", 0, 0, 0, 0, 0)
    caps = struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    with open(dds_path, "wb") as f:
        f.write(hdr + pf + caps + body)
    with open(tiles_path, "wb") as f:
        f.write(bytes(lvl.data))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--dds":
        write_dds(sys.argv[2], sys.argv[3])
    else:
        write_cases(sys.stdout.buffer)
