#!/usr/bin/env python3
"""Reads a save banner ("banner.bin") with struct, independently of the engine, and checks every
field against what the test asked for. Pictures are the test's generated RGB5A3 pictures, encoded
again here from the same colour rule.

checkBanner.py FILE TITLE COMMENT FLAGS SPEEDS BANNER_SEED ICON_SEEDS
  SPEEDS      the 2-bit codes of the stored icons, comma-separated ("" for none)
  ICON_SEEDS  the seed of each stored icon, comma-separated ("" for none)
"""
import struct
import sys

SIZE = 61600
BANNER_AT, BANNER_BYTES = 160, 192 * 64 * 2
ICON_AT, ICON_BYTES = 24736, 48 * 48 * 2


def colour(x, y, seed):
    r = (x * 7 + seed * 31) & 255
    g = (y * 13 + seed * 17) & 255
    b = (x + y + seed * 5) & 255
    a = 255 if (x + y + seed) % 3 else (x * y + seed) & 255
    return r, g, b, a


def rgb5a3(r, g, b, a):
    if a == 255:
        return 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)
    return (a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)


def picture(width, height, seed):
    out = bytearray()
    for ty in range(0, height, 4):
        for tx in range(0, width, 4):
            for y in range(ty, ty + 4):
                for x in range(tx, tx + 4):
                    out += struct.pack(">H", rgb5a3(*colour(x, y, seed)))
    return bytes(out)


def text_field(raw):
    units = struct.unpack(">32H", raw)
    if units[31] != 0:
        raise AssertionError("unit 31 is not zero")
    end = units.index(0)
    if any(units[end:]):
        raise AssertionError("units after the terminator are not zero")
    return "".join(chr(u) for u in units[:end])


def main():
    path, title, comment, flags, speeds, banner_seed, icon_seeds = sys.argv[1:8]
    speeds = [int(s) for s in speeds.split(",") if s]
    icon_seeds = [int(s) for s in icon_seeds.split(",") if s]
    data = open(path, "rb").read()
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append("%s: %s: expected %r, got %r" % (path, what, expected, got))

    check("size", len(data), SIZE)
    signature, got_flags, speed_word = struct.unpack(">4sIH", data[:10])
    check("signature", signature, b"KBNR")
    check("flags", got_flags, int(flags, 0))
    check("icon speeds", speed_word, sum(c << (2 * i) for i, c in enumerate(speeds)))
    check("reserved", data[10:32], bytes(22))
    check("title", text_field(data[32:96]), title)
    check("comment", text_field(data[96:160]), comment)
    check("banner picture", data[BANNER_AT:BANNER_AT + BANNER_BYTES] ==
          picture(192, 64, int(banner_seed)), True)
    for i in range(8):
        slot = data[ICON_AT + i * ICON_BYTES:ICON_AT + (i + 1) * ICON_BYTES]
        want = picture(48, 48, icon_seeds[i]) if i < len(icon_seeds) else bytes(ICON_BYTES)
        check("icon %d" % i, slot == want, True)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
