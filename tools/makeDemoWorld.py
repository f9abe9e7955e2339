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
    sky.dml, sky_side0..3.png, sky_top.png, sky_bottom.png, sky_cloud0.png
                        the sky's material list and its 64 x 64 faces and cloud layer
    fountain_spark.png, fountain_smoke0..3.png
                        32 x 32 RGBA, the fountain's spark (a white disc fading to its rim)
                        and the four frames of its smoke puff (grey, turning and thinning)
    grass_blades.png    32 x 32 RGBA, the foliage ring's billboard: five tapering blades, darker
                        at their roots, on a clear background (the bottom row clear too)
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


# Fountain textures: a soft white spark for the additive particle, and four frames of a grey
# puff for the inverse-alpha smoke (three lobes that turn a twelfth of a turn a frame while
# the puff thins).
FOUNTAIN_SIDE = 32


def fountain_spark(x, y):
    dx, dy = (x + 0.5) / FOUNTAIN_SIDE - 0.5, (y + 0.5) / FOUNTAIN_SIDE - 0.5
    d = max(0.0, 1.0 - 4.0 * (dx * dx + dy * dy))
    return (255, 255, 255, int(round(255 * d * d)))


def fountain_smoke(frame):
    def pixel(x, y):
        dx, dy = (x + 0.5) / FOUNTAIN_SIDE - 0.5, (y + 0.5) / FOUNTAIN_SIDE - 0.5
        r = 2.0 * math.sqrt(dx * dx + dy * dy)
        lobes = 0.75 + 0.25 * math.cos(3 * math.atan2(dy, dx) + frame * math.pi / 6)
        a = max(0.0, 1.0 - r / lobes) * (1.0 - 0.15 * frame)
        return (150, 150, 155, int(round(200 * a)))
    return pixel


def write_fountain(disc):
    folder = os.path.join(disc, "world")
    pngWriter.write(os.path.join(folder, "fountain_spark.png"), FOUNTAIN_SIDE, FOUNTAIN_SIDE,
                    fountain_spark)
    for frame in range(4):
        pngWriter.write(os.path.join(folder, "fountain_smoke%d.png" % frame), FOUNTAIN_SIDE,
                        FOUNTAIN_SIDE, fountain_smoke(frame))


GRASS_SIDE = 32
# The blades: root x, lean (x moved at the tip), height (fraction of the picture), shade.
GRASS_BLADES = ((5.0, -2.0, 0.70, 0.85), (11.0, 1.5, 0.95, 1.0), (16.0, -1.0, 0.80, 0.9),
                (21.0, 2.5, 0.90, 0.95), (27.0, -1.5, 0.65, 0.8))


def grass_blades(x, y):
    # The bottom row stays clear: the texture repeats, so filtering at the top edge reads it.
    if y == GRASS_SIDE - 1:
        return (0, 0, 0, 0)
    up = 1.0 - (y + 1.5) / GRASS_SIDE  # 0 just above the clear bottom row, 1 at the top
    for root, lean, height, shade in GRASS_BLADES:
        if up > height:
            continue
        t = up / height
        half = 1.6 * (1.0 - t) + 0.3
        if abs(x + 0.5 - (root + lean * t * t)) <= half:
            k = shade * (0.55 + 0.45 * t)
            return (int(round(70 * k)), int(round(150 * k)), int(round(40 * k)), 255)
    return (0, 0, 0, 0)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    world = os.path.join(sys.argv[1], "world")
    os.makedirs(world, exist_ok=True)
    pngWriter.write(os.path.join(world, "terrain_grass.png"), 128, 128, grass, alpha=False)
    pngWriter.write(os.path.join(world, "terrain_rock.png"), 128, 128, rock, alpha=False)
    pngWriter.write(os.path.join(world, "terrain_detail.png"), 64, 64, detail, alpha=False)
    write_water_textures(sys.argv[1])
    write_sky(sys.argv[1])
    write_fountain(sys.argv[1])
    pngWriter.write(os.path.join(world, "grass_blades.png"), GRASS_SIDE, GRASS_SIDE, grass_blades)
    return 0


if __name__ == "__main__":
    sys.exit(main())
