#!/usr/bin/python3
"""The lighting textures every interior loads when it is prepared for drawing:

    makeLightingTextures.py DISCDIR

writes into DISCDIR/common/lighting:
    whiteAlpha255.png     16 x 16 RGBA, white, alpha 255
    whiteNoAlpha.png      16 x 16 RGB, white
    lightFalloffMono.png  64 x 64 grey, a radial ramp: 255 at the middle falling linearly to 0 at
                          the circle 32 pixels from it (the same picture the terrain uses, made by
                          tools/terWriter.py's falloff writer)
The files are the same byte for byte at every run (tools/pngWriter.py). Runs on Debian's python3
(numpy, for tools/terWriter.py).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngWriter  # noqa: E402
import terWriter  # noqa: E402

SIDE = 16


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 1
    out = os.path.join(argv[1], "common", "lighting")
    os.makedirs(out, exist_ok=True)
    pngWriter.write(os.path.join(out, "whiteAlpha255.png"), SIDE, SIDE,
                    lambda x, y: (255, 255, 255, 255))
    pngWriter.write(os.path.join(out, "whiteNoAlpha.png"), SIDE, SIDE, lambda x, y: (255, 255, 255),
                    alpha=False)
    terWriter.write_falloff(os.path.join(out, "lightFalloffMono.png"))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except OSError as e:
        sys.stderr.write("makeLightingTextures.py: %s\n" % e)
        sys.exit(1)
