#!/usr/bin/env python3
"""The test card end to end: kalvo_testcard headless on a disc assembled here, its exit, its
start-up lines and the screenshot it writes.

    checkCard.py card PROGRAM WORKDIR GOLDEN [--write-golden]
        One run (EURGB60 progressive, 640 x 480) on a disc with the demo disc's fonts: status 0,
        the centre of every region of the card within 12 per channel of its colour, both text
        boxes (white, then green ink in the same columns), and the picture equal to the golden
        PNG on every pixel. --write-golden writes GOLDEN from this run instead (then look at it
        before committing it; tools/remakeGoldens.sh remakes every golden).
    checkCard.py demo PROGRAM WORKDIR DEMODISC
        The demo disc (copied, with the card shown at the end of its main.cs): its three pictures,
        the mirrored bars and its text ("Kalvo Party" in Kalvo Sans 24).
    checkCard.py startup PROGRAM WORKDIR
        One run for every KALVO_TV value: the start-up lines in order, the render mode chosen and
        the picture's size; the card's regions in the top 480 lines of every mode's picture.

Pillow (Debian's) reads the PNGs; the program never uses it.
"""
import os
import random
import re
import shutil
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tools"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
import goldenImage  # noqa: E402
import makeCardPictures  # noqa: E402
import tplWriter  # noqa: E402

FRAMES_BEFORE_FLUSH = 4
FRAMES_DRAWN = 8
# Three black start-up frames, then the card for FRAMES_BEFORE_FLUSH frames, the texture flush
# (a device reset) and the card again: the power press at the 10th frame shown lands inside the
# second showTestCard, whose loop runs the power sequence; the exit screenshot is the card drawn
# with the rebuilt textures.
FRAME_LIMIT = 10

# The pictures: (variable index, name given to the card, file on the disc). The BMP is named one
# directory deeper than it lies, so only the parent-directory search finds it.
PICTURES = [(0, "card/ramp", "card/ramp.png"), (1, "card/deep/stripes", "card/stripes.bmp"),
            (2, "card/tiles", "card/tiles.tpl")]
PICTURE_ORIGIN = [(8 + 136 * j, 328) for j in range(3)]

# The warp: the bars mirrored into (424, 408, 216, 64), eight bars 27 wide.
WARP_X, WARP_Y, WARP_W, WARP_H = 424, 408, 216, 64

# The text: the demo disc's font cache files, the text in white at TEXT_AT[0] and in green (after
# a colour code) at TEXT_AT[1], each checked inside a box one line of the 24-pixel font tall.
DEMO_FONTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "disc",
                          "fonts")
TEXT_FONT, TEXT_SIZE, TEXT = "Kalvo Sans", 24, "Kalvo Party"
TEXT_AT = [(424, 328), (424, 368)]
TEXT_BOX_W, TEXT_BOX_H = 216, 36

BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0), (255, 0, 255), (255, 0, 0),
        (0, 0, 255), (0, 0, 0)]
BACKGROUND = (40, 40, 40)
TEXTURE_FORMATS = ["GL_RGBA", "GL_RGB", "RGB5A3", "I8", "CMPR"]


def regions(height):
    """(name, (x, y), expected RGB) for the centre of every region of the card (the texture
    squares: of each quadrant)."""
    out = []
    for i, rgb in enumerate(BARS):
        out.append(("colour bar %d" % i, (80 * i + 40, 60), rgb))
    for i in range(16):
        out.append(("grey ramp %d" % i, (40 * i + 20, 140), (17 * i,) * 3))
    for k, fmt in enumerate(TEXTURE_FORMATS):
        x0 = 16 + 112 * k
        quadrants = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
        if fmt == "I8":
            quadrants = [(85, 85, 85), (85, 85, 85), (85, 85, 85), (255, 255, 255)]
        for q, rgb in enumerate(quadrants):
            x = x0 + 24 + 48 * (q % 2)
            y = 168 + 24 + 48 * (q // 2)
            out.append(("%s square quadrant %d" % (fmt, q), (x, y), rgb))
    out.append(("blend strip", (160, 292), (147, 20, 20)))
    out.append(("array strip", (480, 292), (0, 255, 0)))
    out.append(("lower band", (320, 400), BACKGROUND))
    if height > 480:
        out.append(("below the card", (320, (480 + height) // 2), BACKGROUND))
    return out


# The demo disc's patterns; the files here are Pillow's, independent of the tool's writers. Rows
# and columns both tell: a BMP read upside down or with its row padding lost shows.
ramp_pixel = makeCardPictures.ramp
stripes_pixel = makeCardPictures.stripes


def make_pictures(disc):
    """Writes the three pictures; returns {file: (width, height, rgb(x, y))}."""
    os.makedirs(os.path.join(disc, "card"))
    expected = {}
    ramp = Image.new("RGB", (40, 30))
    ramp.putdata([ramp_pixel(x, y) for y in range(30) for x in range(40)])
    ramp.save(os.path.join(disc, "card/ramp.png"))
    expected["card/ramp.png"] = (40, 30, ramp_pixel)
    # 30 pixels of 3 bytes: 90 bytes a row, padded to 92 in the file (Pillow writes 24-bit BMP).
    stripes = Image.new("RGB", (30, 20))
    stripes.putdata([stripes_pixel(x, y) for y in range(20) for x in range(30)])
    stripes.save(os.path.join(disc, "card/stripes.bmp"))
    expected["card/stripes.bmp"] = (30, 20, stripes_pixel)
    # The writer's first texture is RGB565, 16 x 8; the card shows the file's first texture.
    data, textures = tplWriter.build(random.Random(3124))
    with open(os.path.join(disc, "card/tiles.tpl"), "wb") as f:
        f.write(data)
    w, h, texels = textures[0]
    expected["card/tiles.tpl"] = (w, h, lambda x, y: ((texels[y * w + x] >> 16) & 255,
                                                      (texels[y * w + x] >> 8) & 255,
                                                      texels[y * w + x] & 255))
    return expected


def make_disc(workdir):
    disc = os.path.join(workdir, "disc")
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(disc)
    expected = make_pictures(disc)
    shutil.copytree(DEMO_FONTS, os.path.join(disc, "fonts"))
    with open(os.path.join(disc, "main.cs"), "w") as f:
        f.write("// The test card's disc: three pictures and the warp, the card for %d frames,\n"
                "// a texture flush (a device reset), then the card for %d frames.\n"
                % (FRAMES_BEFORE_FLUSH, FRAMES_DRAWN))
        for j, name, _ in PICTURES:
            f.write('$TestCard::bitmap%d = "%s";\n' % (j, name))
        f.write("$TestCard::warp = true;\n")
        f.write('$GUI::fontCacheDirectory = "fonts";\n')
        f.write('$TestCard::font = "%s";\n$TestCard::fontSize = %d;\n$TestCard::text = "%s";\n'
                % (TEXT_FONT, TEXT_SIZE, TEXT))
        f.write("$card::before = showTestCard(%d);\n" % FRAMES_BEFORE_FLUSH)
        f.write("flushTextureCache();\n")
        f.write("$card::drawn = showTestCard(%d);\n" % FRAMES_DRAWN)
    return expected


def through_display(left, right):
    """Two neighbouring pixels (even x first) as the screenshot shows them: the display frame
    buffer keeps one luma per pixel and one chroma pair per two pixels (studio-range YCbCr)."""
    def ycc(r, g, b):
        return (16 + ((66 * r + 129 * g + 25 * b + 128) >> 8),
                (-38 * r - 74 * g + 112 * b + 128) >> 8, (112 * r - 94 * g - 18 * b + 128) >> 8)
    (ya, cba, cra), (yb, cbb, crb) = ycc(*left), ycc(*right)
    cb, cr = (cba + cbb + 1) >> 1, (cra + crb + 1) >> 1

    def rgb(y):
        c = 1.164 * (y - 16)
        return tuple(max(0, min(255, int(round(v)))) for v in
                     (c + 1.596 * cr, c - 0.392 * cb - 0.813 * cr, c + 2.017 * cb))
    return rgb(ya), rgb(yb)


def check_pictures(image, expected):
    """Every texel of every picture, drawn 1:1 (at even x), within 12 per channel of what the
    display shows of it. The tolerance is for the display copy, a lossy step (one chroma pair per
    two pixels) that through_display models in floating point while the program converts in
    integers with its own rounding."""
    failures = []
    for j, _, path in PICTURES:
        w, h, texel = expected[path]
        w, h = min(w, 128), min(h, 128)
        x0, y0 = PICTURE_ORIGIN[j]
        bad = []
        for y in range(h):
            for x in range(0, w, 2):
                # An odd width's last texel pairs with the background.
                pair = through_display(texel(x, y), texel(x + 1, y) if x + 1 < w else BACKGROUND)
                for dx in range(min(2, w - x)):
                    got = image.getpixel((x0 + x + dx, y0 + y))
                    if max(abs(a - b) for a, b in zip(got, pair[dx])) > 12:
                        bad.append((x + dx, y, pair[dx], got))
        if bad:
            x, y, want, got = bad[0]
            failures.append("picture %s: %d of %d pixels off by more than 12; first (%d, %d): "
                            "expected %s, got %s" % (path, len(bad), w * h, x, y, want, got))
    return failures


def check_warp(image):
    """The bars mirrored: black at the left, white at the right; outer and middle bars."""
    failures = []
    bar = WARP_W / 8.0
    for i in (0, 3, 4, 7):
        x = int(WARP_X + bar * i + bar / 2)
        y = WARP_Y + WARP_H // 2
        want = BARS[7 - i]
        got = image.getpixel((x, y))
        # The bar's colour as written, seen through the lossy display copy (YCbCr and back).
        if max(abs(a - b) for a, b in zip(got, want)) > 16:
            failures.append("warp bar %d at (%d, %d): expected %s, got %s" % (i, x, y, want, got))
    return failures


def check_text(image):
    """The two text boxes: the same ink columns in both (the same text and font), white ink in
    the first and green ink in the second, none of the other colour."""
    failures = []
    extents = []
    for k, (x0, y0) in enumerate(TEXT_AT):
        white = green = 0
        columns = []
        for y in range(y0, y0 + TEXT_BOX_H):
            for x in range(x0, min(x0 + TEXT_BOX_W, image.size[0])):
                r, g, b = image.getpixel((x, y))[:3]
                if max(abs(r - BACKGROUND[0]), abs(g - BACKGROUND[1]), abs(b - BACKGROUND[2])) > 40:
                    columns.append(x)
                if min(r, g, b) >= 180:
                    white += 1
                if g >= 150 and r <= 100 and b <= 100:
                    green += 1
        name = "text box %d at %s" % (k, (x0, y0))
        want, other = (white, green) if k == 0 else (green, white)
        colour = "white" if k == 0 else "green"
        if want < 100:
            failures.append("%s: expected at least 100 %s pixels, got %d" % (name, colour, want))
        if other > 0:
            failures.append("%s: expected only %s ink, got %d pixels of the other colour"
                            % (name, colour, other))
        extents.append((min(columns), max(columns)) if columns else None)
    if None in extents:
        failures.append("text: expected ink in both boxes, got extents %s" % (extents,))
    else:
        (a0, a1), (b0, b1) = extents
        if abs(a0 - b0) > 1 or abs(a1 - b1) > 1 or a1 - a0 < 100:
            failures.append("text: expected the same ink columns (over 100 wide) in both boxes, "
                            "got %s" % (extents,))
    return failures


def run(program, workdir, tv, shot):
    env = dict(os.environ)
    env.update({"KALVO_VIDEO": "headless", "KALVO_CLOCK": "virtual", "KALVO_TV": tv,
                "KALVO_FRAMES": str(FRAME_LIMIT), "KALVO_DISC": os.path.join(workdir, "disc"),
                "KALVO_NAND": os.path.join(workdir, "nand"), "KALVO_SCREENSHOT": shot})
    p = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=60)
    return p.returncode, p.stderr.decode("latin-1")


def check_regions(image, label):
    failures = []
    for name, (x, y), want in regions(image.size[1]):
        got = image.getpixel((x, y))[:3]
        # The region's colour as drawn, seen through the lossy display copy (YCbCr and back).
        if max(abs(a - b) for a, b in zip(got, want)) > 12:
            failures.append("%s: %s at (%d, %d): expected %s, got %s"
                            % (label, name, x, y, want, got))
    return failures


def card(program, workdir, golden, write):
    expected = make_disc(workdir)
    shot = os.path.join(workdir, "card.png")
    status, err = run(program, workdir, "eurgb60-progressive", shot)
    if status != 0:
        return ["expected status 0, got %d; standard error:\n%s" % (status, err)]
    image = Image.open(shot).convert("RGB")
    if image.size != (640, 480):
        return ["expected a 640 x 480 screenshot, got %s" % (image.size,)]
    failures = check_regions(image, "card") + check_pictures(image, expected) + \
        check_warp(image) + check_text(image)
    if write:
        image.save(golden)
        print("wrote %s" % golden)
        return failures
    # The card is the program's own output, display copy included: exactly the golden.
    fault = goldenImage.mismatch(shot, golden)
    return failures + ([fault] if fault else [])


def demo(program, workdir, demo_disc):
    shutil.rmtree(workdir, ignore_errors=True)
    disc = os.path.join(workdir, "disc")
    shutil.copytree(demo_disc, disc)
    with open(os.path.join(disc, "main.cs"), "a") as f:
        f.write("\n$card::drawn = showTestCard(%d);\n" % FRAMES_DRAWN)
    shot = os.path.join(workdir, "card.png")
    status, err = run(program, workdir, "eurgb60-progressive", shot)
    if status != 0:
        return ["demo: expected status 0, got %d; standard error:\n%s" % (status, err)]
    image = Image.open(shot).convert("RGB")
    # The demo names the same patterns as this disc, as files in card/ itself.
    expected = make_pictures(os.path.join(workdir, "patterns"))
    return check_pictures(image, {"card/ramp.png": expected["card/ramp.png"],
                                  "card/stripes.bmp": expected["card/stripes.bmp"],
                                  "card/tiles.tpl": expected["card/tiles.tpl"]}) + \
        check_warp(image) + check_text(image)


# KALVO_TV value -> (format line, progressive, component, mode line, picture height)
STARTUP = {
    "ntsc": ("NTSC", False, " -> Video Mode set to NTSC Interlaced", 448),
    "ntsc-progressive": ("NTSC", True, " -> Video Mode set to NTSC Progressive", 480),
    "pal": ("PAL", False, " -> Video Mode set to PAL Interlaced", 528),
    "pal-progressive": ("PAL", True, " -> Video Mode set to EURGB Progressive", 480),
    "eurgb60": ("EURGB60", False, " -> Video Mode set to EURBG Interlaced", 448),
    "eurgb60-progressive": ("EURGB60", True, " -> Video Mode set to EURGB Progressive", 480),
    "mpal": ("MPAL", False, " -> Video Mode set to MPAL Interlaced", 448),
    "mpal-progressive": ("MPAL", True, " -> Video Mode set to MPAL Progressive", 480),
}


def startup(program, workdir):
    failures = []
    for tv, (fmt, prog, mode_line, height) in STARTUP.items():
        make_disc(workdir)
        shot = os.path.join(workdir, "card.png")
        status, err = run(program, workdir, tv, shot)
        if status != 0:
            failures.append("%s: expected status 0, got %d" % (tv, status))
            continue
        want = ["**** wiiglInitTV ****", " -> TV Format is " + fmt,
                " -> Console set to Progressive Mode" if prog else
                " -> Console NOT set to Progressive Mode",
                " -> Component cables connected" if prog else " -> Component cables NOT connected",
                mode_line, "*** WiiGL Initialized ***"]
        lines = err.splitlines()
        at = 0
        for w in want:
            while at < len(lines) and lines[at] != w:
                at += 1
            if at == len(lines):
                failures.append("%s: expected the line %r in order; standard error:\n%s"
                                % (tv, w, err))
                break
        if not re.search(r"^\tSize of TWiiglState: [0-9]+ bytes$", err, re.M):
            failures.append("%s: expected the state size line" % tv)
        image = Image.open(shot).convert("RGB")
        if image.size != (640, height):
            failures.append("%s: expected a 640 x %d picture, got %s" % (tv, height, image.size))
            continue
        # An overscan-adjusted mode shows the top 448 lines of the card: every centre checked.
        failures += check_regions(image, tv)
    return failures


def main(argv):
    if len(argv) >= 5 and argv[1] == "card":
        failures = card(argv[2], argv[3], argv[4], "--write-golden" in argv[5:])
    elif len(argv) == 5 and argv[1] == "demo":
        failures = demo(argv[2], argv[3], argv[4])
    elif len(argv) == 4 and argv[1] == "startup":
        failures = startup(argv[2], argv[3])
    else:
        print(__doc__)
        return 2
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
