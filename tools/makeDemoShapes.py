#!/usr/bin/python3
"""The disc's shapes from the descriptions in tools/shapes/*.json (docs/shape-files.md, "The
disc's shapes"): each description is written to the places its keys name, relative to the disc
folder: "out" its shape file, "outSequences" (when present) its sequence file, and beside the shape
file its "textures" (PNG pictures of upright stripes: {name: {"size": [w, h], "stripes":
[[r, g, b], ...]}}, one stripe a column cycling through the colours) and "iflFiles" ({file: text}).

    makeDemoShapes.py DISC       (DISC: the disc folder to write into, e.g. disc)

Runs with Debian's Python, numpy (the shape tool's needs) and Pillow."""
import glob
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pngWriter  # noqa: E402
import shapeWriter  # noqa: E402


def make(desc_file, disc):
    with open(desc_file) as f:
        desc = json.load(f)
    out = os.path.join(disc, desc["out"])
    folder = os.path.dirname(out)
    os.makedirs(folder, exist_ok=True)
    if shapeWriter.main(["shape", desc_file, out]):
        return 1
    if "outSequences" in desc:
        seq = os.path.join(disc, desc["outSequences"])
        os.makedirs(os.path.dirname(seq), exist_ok=True)
        if shapeWriter.main(["sequences", desc_file, seq]):
            return 1
    for name, tex in sorted(desc.get("textures", {}).items()):
        w, h = tex["size"]
        stripes = tex["stripes"]
        pngWriter.write(os.path.join(folder, name + ".png"), w, h,
                        lambda x, y: tuple(stripes[x % len(stripes)]), alpha=False)
    for name, text in sorted(desc.get("iflFiles", {}).items()):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    return 0


def make_emap(disc):
    from PIL import Image
    size = 32
    im = Image.new("RGB", (size, size))
    im.putdata([(x * 255 // (size - 1), y * 255 // (size - 1), 128)
                for y in range(size) for x in range(size)])
    os.makedirs(disc, exist_ok=True)
    im.save(os.path.join(disc, "emap.bmp"), format="BMP")


def main(argv):
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    for desc_file in sorted(glob.glob(os.path.join(HERE, "shapes", "*.json"))):
        if make(desc_file, argv[0]):
            return 1
    make_emap(argv[0])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
