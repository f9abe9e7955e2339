#!/usr/bin/env python3
"""The demo disc's terrain pictures, written from fixed formulas (no randomness):

    makeDemoWorld.py DISCDIR

writes into DISCDIR/world:
    terrain_grass.png   128 x 128 RGB, a green with soft blades of lighter and darker green
    terrain_rock.png    128 x 128 RGB, a cool grey with cracks and speckles (never redder than
                        green, so it never reads as the crates' wood)
    terrain_detail.png  64 x 64 RGB, grey round 128 with fine light and dark grain: the detail
                        texture, which the detail pass draws as 2 x (its colour), so 128 leaves
                        the terrain as it is
The world's terrain file (world/world.ter, tools/terWriter.py "demo") blends the first two by its
alpha maps. Every pattern tiles: its formula repeats over the picture's side. Standard library
only (tools/pngWriter.py).
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngWriter  # noqa: E402


def wave(x, y, side, fx, fy, phase):
    """A tiling wave: whole periods over the side in both directions."""
    return math.sin(2.0 * math.pi * (fx * x + fy * y) / side + phase)


def hashed(x, y, seed):
    """A fixed pseudo-random value 0..1 of a pixel (integer hash)."""
    n = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0


def clamp(v):
    return max(0, min(255, int(round(v))))


def grass(x, y):
    side = 128
    v = 0.5 * wave(x, y, side, 3, 1, 0.3) + 0.3 * wave(x, y, side, -2, 5, 1.1)
    v += 0.4 * (hashed(x, y, 1) - 0.5)
    return (clamp(92 + 14 * v), clamp(138 + 22 * v), clamp(70 + 10 * v))


def rock(x, y):
    side = 128
    v = 0.5 * wave(x, y, side, 2, 3, 0.7) + 0.35 * wave(x, y, side, 5, -1, 2.0)
    v += 0.5 * (hashed(x, y, 2) - 0.5)
    crack = abs(wave(x, y, side, 1, 4, 0.0) + 0.6 * wave(x, y, side, 3, -2, 1.0)) < 0.08
    g = 128 + 24 * v - (40 if crack else 0)
    return (clamp(g - 4), clamp(g), clamp(g + 6))


def detail(x, y):
    v = 128 + 20 * (hashed(x, y, 3) - 0.5) + 6 * wave(x, y, 64, 4, 7, 0.0)
    c = clamp(v)
    return (c, c, c)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    world = os.path.join(sys.argv[1], "world")
    os.makedirs(world, exist_ok=True)
    pngWriter.write(os.path.join(world, "terrain_grass.png"), 128, 128, grass, alpha=False)
    pngWriter.write(os.path.join(world, "terrain_rock.png"), 128, 128, rock, alpha=False)
    pngWriter.write(os.path.join(world, "terrain_detail.png"), 64, 64, detail, alpha=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
