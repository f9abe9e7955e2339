#!/usr/bin/env python3
"""The demo disc's world pictures, written from fixed formulas (no randomness):

    makeDemoWorld.py DISCDIR

writes into DISCDIR/world:
    terrain_grass.png   128 x 128 RGB, a green with soft blades of lighter and darker green
    terrain_rock.png    128 x 128 RGB, a cool grey with cracks and speckles (never redder than
                        green, so it never reads as the crates' wood)
    terrain_detail.png  64 x 64 RGB, grey round 128 with fine light and dark grain: the detail
                        texture, which the detail pass draws as 2 x (its colour), so 128 leaves
                        the terrain as it is
    water_surface.png, water_shore.png, water_env.png
                        64 x 64 RGBA, the pond's surface, shore and environment textures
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


# Water textures
# 64 x 64 pictures that tile: every term is a whole number of periods over the side.
WATER_SIDE = 64


def _ripple(x, y, a, b):
    t = 2.0 * math.pi / WATER_SIDE
    return 0.5 + 0.25 * math.sin(a * t * x + b * t * y) + 0.25 * math.sin(b * t * x - a * t * y)


def water_surface(x, y):
    v = _ripple(x, y, 2, 3)
    return (int(30 + 40 * v), int(90 + 60 * v), int(140 + 80 * v), 255)


def water_shore(x, y):
    v = _ripple(x, y, 4, 1)
    foam = 1.0 if v > 0.8 else 0.0
    return (int(90 + 100 * v + 60 * foam), int(140 + 80 * v + 30 * foam), int(170 + 60 * v + 20 * foam),
            255)


def water_env(x, y):
    # A sky seen in the water: bright near the middle of the map, deeper blue towards its rim.
    dx, dy = (x + 0.5) / WATER_SIDE - 0.5, (y + 0.5) / WATER_SIDE - 0.5
    r = min(1.0, 2.0 * math.sqrt(dx * dx + dy * dy))
    return (int(200 - 140 * r), int(215 - 120 * r), int(235 - 60 * r), 255)


def write_water_textures(disc):
    folder = os.path.join(disc, "world")
    os.makedirs(folder, exist_ok=True)
    for name, pixel in (("water_surface", water_surface), ("water_shore", water_shore),
                        ("water_env", water_env)):
        pngWriter.write(os.path.join(folder, name + ".png"), WATER_SIDE, WATER_SIDE, pixel)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    world = os.path.join(sys.argv[1], "world")
    os.makedirs(world, exist_ok=True)
    pngWriter.write(os.path.join(world, "terrain_grass.png"), 128, 128, grass, alpha=False)
    pngWriter.write(os.path.join(world, "terrain_rock.png"), 128, 128, rock, alpha=False)
    pngWriter.write(os.path.join(world, "terrain_detail.png"), 64, 64, detail, alpha=False)
    write_water_textures(sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
