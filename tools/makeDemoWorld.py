#!/usr/bin/env python3
"""Writes the demo disc's generated world files (disc/world/...), standard library only.

    tools/makeDemoWorld.py [disc]     # disc defaults to the checkout's disc/

Each kind of file has its own block of functions below, and main() calls each block's writer.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngWriter  # noqa: E402


# Sky textures
#
# disc/world/sky.dml, the sky's material list in the text form (one name a CR LF line, then an
# empty line): six sky-box faces (0-3 the sides, 4 the top, 5 the bottom), material 6 (unused by
# the sky; named after the bottom face, since an empty line would end the list) and one cloud
# layer (7). Side faces run from a deep blue at their top row to the fog colour
# at their bottom row (the fog line clips them at the horizon); the cloud layer is white with
# soft blobs of alpha that tile (the layer repeats it four times).
SKY_SIZE = 64
SKY_TOP = (70, 110, 185)
SKY_HORIZON = (158, 179, 204)  # the world's fog colour, "0.62 0.7 0.8" x 255
SKY_FACES = ["sky_side0", "sky_side1", "sky_side2", "sky_side3", "sky_top", "sky_bottom"]
SKY_CLOUD = "sky_cloud0"


def sky_lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def sky_side(x, y):
    # The same on all four sides, so that their shared edges do not show.
    return sky_lerp(SKY_TOP, SKY_HORIZON, (y / (SKY_SIZE - 1)) ** 1.5)


def sky_cloud(x, y):
    u = 2 * math.pi * x / SKY_SIZE
    v = 2 * math.pi * y / SKY_SIZE
    f = (math.sin(u) * math.cos(v) + 0.6 * math.sin(2 * u + 1.3) * math.sin(3 * v + 0.4)
         + 0.35 * math.cos(3 * u - v + 2.1))
    a = max(0.0, min(1.0, (f + 0.2) / 1.4))
    return (255, 255, 255, int(round(200 * a * a)))


def write_sky(disc):
    folder = os.path.join(disc, "world")
    for face, name in enumerate(SKY_FACES):
        if face < 4:
            pixel = sky_side
        elif face == 4:
            pixel = lambda x, y: SKY_TOP  # noqa: E731
        else:
            pixel = lambda x, y: SKY_HORIZON  # noqa: E731
        pngWriter.write(os.path.join(folder, name + ".png"), SKY_SIZE, SKY_SIZE, pixel,
                        alpha=False)
    pngWriter.write(os.path.join(folder, SKY_CLOUD + ".png"), SKY_SIZE, SKY_SIZE, sky_cloud)
    names = SKY_FACES + [SKY_FACES[5], SKY_CLOUD]
    with open(os.path.join(folder, "sky.dml"), "wb") as f:
        f.write(b"".join(n.encode() + b"\r\n" for n in names) + b"\r\n")


def main():
    disc = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "disc")
    write_sky(disc)


if __name__ == "__main__":
    main()
