#!/usr/bin/env python3
"""The demo world's pictures, written into a disc folder (standard library only).

    makeDemoWorld.py DISC

Writes under DISC/world: the pond's surface, shore and environment textures
(water_surface.png, water_shore.png, water_env.png). Every picture is computed, so a run writes
the same bytes each time; a test compares them with the disc's copies."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngWriter  # noqa: E402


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


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    write_water_textures(argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
