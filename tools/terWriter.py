#!/usr/bin/env python3
"""A writer of terrain files (".ter") for test data and the demo disc.

Written from the file layout, not from the engine's code (little-endian, no padding):
    offset 0        u8 version (1, 2 or 3)
    offset 1        65,536 u16 height samples (height in units = sample / 32), x + 256 * y
    offset 131,073  65,536 square bytes: bits 0-2 base material slot, bit 7 a stored flag
    offset 196,609  eight names, a length byte and that many characters each (0: unused slot)
    then            versions 2 and 3: a 65,536-byte alpha map per non-empty name, in name order
    then            version 3: texture script, heightfield script, each u32 length n + n bytes

    terWriter.py FUNCTION OUT.ter [--version 1|2|3] [--truncate N]

FUNCTION is a height function with its materials and scripts:
    hills   four round hills of 20,000 samples (625 units) over 128 x 128 squares each, slot 0
            "Default" without an alpha map: a material without a map is written as an empty name,
            so every name is empty (196,625 bytes at version 3)
    demo    the demo disc's world at 8 units a square: flat 0 within 48 units of the middle, a
            bowl north of it for a pond, hills rising towards the horizon; two materials with
            alpha maps (grass below, rock on the slopes: tools/makeDemoWorld.py's pictures) and
            both scripts
    flat    every sample 320 (10 units), materials as hills (the relight's tests)
    ripple  a rippled field for the renderer's tests: heights 1 to 7 units (4 + 3 sin(2 pi x / 16)
            cos(2 pi y / 32)), one material "rock" with its alpha map 255 everywhere
--truncate N keeps the first N bytes (a damaged file for tests).

    terWriter.py --falloff OUT.png

writes the terrain's dynamic-light falloff picture instead: 64 x 64 grey, 255 at the middle
falling linearly to 0 at 32 pixels from it (the demo disc's common/lighting/lightFalloffMono.png).
Runs on Debian's python3 (numpy).
"""
import argparse
import struct
import sys

import numpy as np

SIDE = 256


def grid():
    """Grid point coordinates x, y (int arrays indexed [y, x])."""
    y, x = np.mgrid[0:SIDE, 0:SIDE]
    return x, y


def hills():
    x, y = grid()
    dx = (64 - (x % 128)).astype(np.float64)
    dy = (64 - (y % 128)).astype(np.float64)
    r = np.minimum(1.0, np.sqrt(dx * dx + dy * dy) / 64.0)
    h = 1.0 - r
    samples = (20000.0 * h * h).astype(np.int64)
    # "Default" has no alpha map: written as an empty name.
    return {"heights": samples, "squares": np.zeros((SIDE, SIDE), np.uint8),
            "materials": [("Default", None)], "scripts": (None, None)}


def flat():
    x, _ = grid()
    samples = np.full_like(x, 320, dtype=np.int64)
    return {"heights": samples, "squares": np.zeros((SIDE, SIDE), np.uint8),
            "materials": [("Default", None)], "scripts": (None, None)}


def smoothstep(v):
    v = np.clip(v, 0.0, 1.0)
    return v * v * (3.0 - 2.0 * v)


def demo():
    square = 8.0
    x, y = grid()
    # World coordinates of the grid points: the block sits at -128 squares in x and y.
    wx = (x - 128) * square
    wy = (y - 128) * square
    r = np.sqrt(wx * wx + wy * wy)
    # A gentle rise past the ground, then hills growing towards the horizon.
    rise = 12.0 * smoothstep((r - 48.0) / 72.0)
    far = np.clip((r - 120.0) / 900.0, 0.0, 1.0)
    waves = 0.5 + 0.5 * np.sin(wx / 97.0) * np.cos(wy / 131.0)
    height = rise + far * far * (260.0 + 140.0 * waves)
    # The pond's bowl north of the ground: floor at 0, rim at the surrounding height.
    bowl = np.sqrt(wx * wx + (wy - 150.0) ** 2)
    height = height * smoothstep((bowl - 20.0) / 40.0)
    height[r <= 48.0] = 0.0
    samples = np.clip(np.floor(height * 32.0), 0, 65535).astype(np.int64)
    slope = np.clip(height / 30.0, 0.0, 1.0)
    rock = (slope * 255.0).astype(np.uint8)
    grass = (255 - rock).astype(np.uint8)
    squares = np.where(slope[:, :] > 0.5, 1, 0).astype(np.uint8)
    return {"heights": samples, "squares": squares,
            "materials": [("world/terrain_grass", grass), ("world/terrain_rock", rock)],
            "scripts": ("grass below, rock on the slopes",
                        "flat ground, a bowl for the pond, hills towards the horizon")}


def ripple():
    x, y = grid()
    height = 4.0 + 3.0 * np.sin(2.0 * np.pi * x / 16.0) * np.cos(2.0 * np.pi * y / 32.0)
    samples = np.floor(height * 32.0).astype(np.int64)
    rock = np.full((SIDE, SIDE), 255, np.uint8)
    return {"heights": samples, "squares": np.zeros((SIDE, SIDE), np.uint8),
            "materials": [("rock", rock)], "scripts": ("rock", "ripples")}


FUNCTIONS = {"hills": hills, "demo": demo, "ripple": ripple, "flat": flat}


def encode(content, version):
    out = bytearray()
    out.append(version)
    out += content["heights"].astype("<u2").tobytes()
    out += (content["squares"] & 0x87).astype(np.uint8).tobytes()
    names = []
    maps = []
    for name, alpha in content["materials"]:
        # A material without a map, or with an all-zero one, is written as an unused slot.
        if alpha is None or not alpha.any():
            names.append(b"")
        else:
            names.append(name.encode("ascii")[:255])
            maps.append(alpha)
    names += [b""] * (8 - len(names))
    for name in names:
        out.append(len(name))
        out += name
    if version != 1:
        for alpha in maps:
            out += alpha.astype(np.uint8).tobytes()
    if version == 3:
        for text in content["scripts"]:
            data = (text or "").encode("ascii")
            out += struct.pack("<I", len(data)) + data
    return bytes(out)


def write_falloff(path):
    sys.path.insert(0, __import__("os").path.dirname(__file__))
    import pngWriter

    def pixel(x, y):
        r = ((x + 0.5 - 32) ** 2 + (y + 0.5 - 32) ** 2) ** 0.5 / 32.0
        return (int(255 * max(0.0, 1.0 - r)),)
    pngWriter.write(path, 64, 64, pixel, grey=True)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--falloff":
        write_falloff(sys.argv[2])
        return 0
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("function", choices=sorted(FUNCTIONS))
    parser.add_argument("out")
    parser.add_argument("--version", type=int, choices=(1, 2, 3), default=3)
    parser.add_argument("--truncate", type=int, default=None)
    args = parser.parse_args()
    data = encode(FUNCTIONS[args.function](), args.version)
    if args.truncate is not None:
        data = data[:args.truncate]
    with open(args.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
