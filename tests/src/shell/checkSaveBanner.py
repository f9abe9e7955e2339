#!/usr/bin/python3
"""The save banner end to end: the real program, headless on a fresh flash folder, with a copy of
the demo disc whose main.cs asks for save storage first (the demo disc itself keeps no saves);
the written "banner.bin" is read back field by field from its big-endian layout, independently
of the engine, and its pictures compared with the disc's PNG files (Pillow) encoded here in the
console's RGB5A3 tiles. A second run in German finds the save files and writes the banner again
under the other title.

checkSaveBanner.py KALVO DISC WORKDIR
"""
import os
import shutil
import struct
import subprocess
import sys

from PIL import Image

SIZE = 61600
BANNER_AT, BANNER_BYTES = 160, 192 * 64 * 2
ICON_AT, ICON_BYTES = 24736, 48 * 48 * 2


def rgb5a3(r, g, b, a):
    """One texel: opaque 1-5-5-5 from alpha 224 up, else 0-3-4-4-4."""
    if a >= 0xE0:
        return 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)
    return (a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)


def tiles(path, width, height):
    """The picture in 4 x 4 tiles, tiles row by row, texels row by row inside, big-endian."""
    image = Image.open(path).convert("RGBA")
    if image.size != (width, height):
        raise SystemExit("%s: expected %d x %d, got %r" % (path, width, height, image.size))
    px = image.load()
    out = bytearray()
    for ty in range(0, height, 4):
        for tx in range(0, width, 4):
            for y in range(ty, ty + 4):
                for x in range(tx, tx + 4):
                    out += struct.pack(">H", rgb5a3(*px[x, y]))
    return bytes(out)


def text_field(raw):
    units = struct.unpack(">32H", raw)
    if 0 not in units:
        return None
    end = units.index(0)
    if any(units[end:]):
        return None  # something after the terminator
    return "".join(chr(u) for u in units[:end])


def check_banner(path, title, pictures, failures):
    def check(what, got, expected):
        if got != expected:
            failures.append("%s: %s: expected %r, got %r" % (path, what, expected, got))

    data = open(path, "rb").read() if os.path.exists(path) else b""
    check("size", len(data), SIZE)
    if len(data) != SIZE:
        return
    signature, flags, speeds = struct.unpack(">4sIH", data[:10])
    check("signature", signature, b"KBNR")
    check("flags (animation mode 1: loop)", flags, 0)
    # Each icon of the disc at speed 1 (code 2), nothing after the last icon.
    check("icon speeds", speeds, sum(2 << 2 * i for i in range(len(pictures["icons"]))))
    check("reserved", data[10:32], bytes(22))
    check("title", text_field(data[32:96]), title)
    check("comment (empty: one space)", text_field(data[96:160]), " ")
    banner = data[BANNER_AT:BANNER_AT + BANNER_BYTES]
    check("first banner texels", banner[:8].hex(), pictures["banner"][:8].hex())
    check("banner picture", banner == pictures["banner"], True)
    for i in range(8):
        slot = data[ICON_AT + i * ICON_BYTES:ICON_AT + (i + 1) * ICON_BYTES]
        want = pictures["icons"][i] if i < len(pictures["icons"]) else bytes(ICON_BYTES)
        check("icon %d" % i, slot == want, True)


def main():
    kalvo, disc, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "home"))
    shutil.copytree(disc, os.path.join(work, "disc"))
    main_cs = os.path.join(work, "disc", "main.cs")
    with open(main_cs) as f:
        script = f.read()
    with open(main_cs, "w") as f:
        f.write("FlashStreamInit();\n" + script)
    icons_dir = os.path.join(disc, "NandIcon")
    pictures = {
        "banner": tiles(os.path.join(icons_dir, "wii.png"), 192, 64),
        "icons": [tiles(os.path.join(icons_dir, "k3wii%d.png" % n), 48, 48) for n in range(1, 9)
                  if os.path.exists(os.path.join(icons_dir, "k3wii%d.png" % n))],
    }
    nand = os.path.join(work, "nand")
    banner = os.path.join(nand, "title/00010000/4b414c56/data/banner.bin")
    failures = []
    for language, title in (("1", "Gadro"), ("2", "Kalvo Party")):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.path.join(work, "home"),
               "KALVO_NAND": nand, "KALVO_DISC": os.path.join(work, "disc"),
               "KALVO_VIDEO": "headless", "KALVO_CLOCK": "virtual", "KALVO_FRAMES": "10",
               "KALVO_LANGUAGE": language}
        run = subprocess.run([kalvo], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if run.returncode != 0:
            failures.append("language %s: kalvo ended with status %d:\n%s" %
                            (language, run.returncode, run.stderr.decode(errors="replace")))
            continue
        check_banner(banner, title, pictures, failures)
    for f in failures:
        print(f)
    if not failures:
        print("save banner: ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
