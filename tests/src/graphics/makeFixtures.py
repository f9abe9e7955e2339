#!/usr/bin/env python3
"""Writes the bitmap reader fixtures into the folder given as the only argument.

Images come from standard tools (Pillow, ImageMagick's convert, cjpeg and djpeg) or are packed
with struct where the case needs a field no tool writes (BMP colour counts, bit-field masks,
".bm8" and ".tpl" files). Each fixture NAME.EXT has NAME.expect beside it: one text line
"FORMAT WIDTH HEIGHT LEVELS" (or "refuse" when the reader must fail), then, for pixel formats,
the red, green, blue and alpha bytes that GBitmap::getColor gives for every pixel of level 0,
row by row. Expected pixels come from the generator's own picture or from an independent
decoder (Pillow, djpeg), never from the code under test.
"""
import os
import struct
import subprocess
import sys

from PIL import Image

OUT = sys.argv[1]


def path(name):
    return os.path.join(OUT, name)


def expect(name, fmt, w, h, levels=1, pixels=None):
    with open(path(name + ".expect"), "wb") as f:
        f.write(f"{fmt} {w} {h} {levels}\n".encode())
        if pixels is not None:
            assert len(pixels) == w * h, name
            for p in pixels:
                f.write(bytes(p))


def refuse(name):
    with open(path(name + ".expect"), "wb") as f:
        f.write(b"refuse\n")


def rgba_of(im):
    return [tuple(p) for p in im.convert("RGBA").getdata()]


def gradient(w, h, k=0):
    return [((x * 37 + y * 11 + k) % 256, (x * 5 + y * 53 + 2 * k) % 256, (x * 91 + y * 7) % 256)
            for y in range(h) for x in range(w)]


# ---- PNG ----------------------------------------------------------------------------------------

# Grey: an Alpha bitmap, the value in all four channels.
im = Image.new("L", (7, 5))
im.putdata([(x * 40 + y * 9) % 256 for y in range(5) for x in range(7)])
im.save(path("grey.png"))
expect("grey", "Alpha", 7, 5, 1, [(v, v, v, v) for v in im.getdata()])

# Grey with alpha: RGBA with the grey replicated.
im = Image.new("LA", (6, 4))
im.putdata([((x * 50) % 256, (y * 70 + x) % 256) for y in range(4) for x in range(6)])
im.save(path("greyalpha.png"))
expect("greyalpha", "RGBA", 6, 4, 1, [(v, v, v, a) for v, a in im.getdata()])

# Palette with a 3-entry tRNS: alpha from it on entries 0-2, 255 on the others.
palette = [(i * 30 % 256, i * 70 % 256, i * 110 % 256) for i in range(8)]
im = Image.new("P", (8, 3))
im.putpalette([c for rgb in palette for c in rgb])
im.putdata([(x + y) % 8 for y in range(3) for x in range(8)])
im.save(path("paltrns.png"), transparency=bytes([0, 128, 200]))
alpha = [0, 128, 200] + [255] * 5
expect("paltrns", "Palettized", 8, 3, 1,
       [palette[i] + (alpha[i],) for i in im.getdata()])

# RGB with a transparent colour: RGBA, alpha 0 exactly where the colour is.
px = gradient(5, 4)
px[3] = (10, 20, 30)
px[9] = (10, 20, 30)
im = Image.new("RGB", (5, 4))
im.putdata(px)
im.save(path("rgbtrns.png"), transparency=(10, 20, 30))
expect("rgbtrns", "RGBA", 5, 4, 1, [p + ((0,) if p == (10, 20, 30) else (255,)) for p in px])

# 1, 2 and 4-bit palettes: Pillow picks the depth from the palette's size.
for bits in (1, 2, 4):
    n = 1 << bits
    pal = [((i * 97) % 256, (i * 31) % 256, (255 - i * 13) % 256) for i in range(n)]
    im = Image.new("P", (11, 3))
    im.putpalette([c for rgb in pal for c in rgb])
    im.putdata([(x * 3 + y) % n for y in range(3) for x in range(11)])
    name = f"pal{bits}"
    im.save(path(name + ".png"))
    with open(path(name + ".png"), "rb") as f:
        assert f.read()[24] == bits, f"{name}: Pillow wrote another bit depth"
    expect(name, "Palettized", 11, 3, 1, [pal[i] + (255,) for i in im.getdata()])

# ImageMagick: 16-bit RGB and an interlaced RGB image; Pillow decodes the expected pixels (it
# keeps the high byte of 16-bit samples, as stripping does).
subprocess.run(["convert", "-size", "6x5", "gradient:red-blue", "-depth", "16",
                path("rgb16.png").replace(".png", ".tmp.png")], check=True)
subprocess.run(["convert", path("rgb16.tmp.png"), "-depth", "16", "PNG48:" + path("rgb16.png")],
               check=True)
os.remove(path("rgb16.tmp.png"))
with open(path("rgb16.png"), "rb") as f:
    assert f.read()[24] == 16, "ImageMagick wrote another bit depth"
expect("rgb16", "RGB", 6, 5, 1, [p[:3] + (255,) for p in rgba_of(Image.open(path("rgb16.png")))])

subprocess.run(["convert", "-size", "13x9", "gradient:yellow-navy", "-interlace", "PNG",
                "PNG24:" + path("interlaced.png")], check=True)
with open(path("interlaced.png"), "rb") as f:
    assert f.read()[28] == 1, "ImageMagick did not interlace"
expect("interlaced", "RGB", 13, 9, 1, rgba_of(Image.open(path("interlaced.png"))))

# Taller than the 2048-row table: refused, no rows read.
Image.new("L", (1, 2049)).save(path("tall.png"))
refuse("tall")

# A PNG cut short in its image data.
with open(path("interlaced.png"), "rb") as f:
    data = f.read()
with open(path("cut.png"), "wb") as f:
    f.write(data[: len(data) * 2 // 3])
refuse("cut")

with open(path("notpng.png"), "wb") as f:
    f.write(b"GIF89a not a png at all")
refuse("notpng")

# ---- JPEG (cjpeg; expected pixels from djpeg, the same library's decode) ------------------------


def write_pnm(name, w, h, grey):
    px = gradient(w, h, 3)
    with open(path(name), "wb") as f:
        if grey:
            f.write(f"P5 {w} {h} 255\n".encode() + bytes(p[0] for p in px))
        else:
            f.write(f"P6 {w} {h} 255\n".encode() + bytes(c for p in px for c in p))


def read_pnm(data):
    parts = data.split(maxsplit=4)
    kind, w, h = parts[0], int(parts[1]), int(parts[2])
    raw = parts[4]
    if kind == b"P5":
        return w, h, [(v, v, v, v) for v in raw[: w * h]]
    return w, h, [(raw[3 * i], raw[3 * i + 1], raw[3 * i + 2], 255) for i in range(w * h)]


for name, grey, fmt in (("colour", False, "RGB"), ("greyjpeg", True, "Alpha")):
    write_pnm(name + ".pnm", 37, 21, grey)
    jpeg = subprocess.run(["cjpeg", "-quality", "85", path(name + ".pnm")], check=True,
                          capture_output=True).stdout
    with open(path(name + ".jpg"), "wb") as f:
        f.write(jpeg)
    os.remove(path(name + ".pnm"))
    w, h, px = read_pnm(subprocess.run(["djpeg", "-pnm", path(name + ".jpg")], check=True,
                                       capture_output=True).stdout)
    expect(name, fmt, w, h, 1, px)

with open(path("colour.jpg"), "rb") as f:
    data = f.read()
with open(path("garbage.jpg"), "wb") as f:
    f.write(data[:2] + bytes(range(256)) * 4)
refuse("garbage")
with open(path("empty.jpg"), "wb") as f:
    pass
refuse("empty")

# ---- Windows BMP ------------------------------------------------------------------------------

# ImageMagick, 24 bits, 3 and 5 pixels wide (3 and 1 padding bytes a row), bottom-up.
for w in (3, 5):
    name = f"rgb24w{w}"
    subprocess.run(["convert", "-size", f"{w}x4", "gradient:orange-teal", "-type", "truecolor",
                    "BMP3:" + path(name + ".bmp")], check=True)
    with open(path(name + ".bmp"), "rb") as f:
        head = f.read(54)
    assert struct.unpack_from("<H", head, 28)[0] == 24, name
    expect(name, "RGB", w, 4, 1, rgba_of(Image.open(path(name + ".bmp"))))

# ImageMagick's default BMP has the 124-byte header: the palette and pixels follow it.
subprocess.run(["convert", "-size", "4x3", "gradient:orange-teal", "-type", "truecolor",
                "BMP:" + path("rgb24v5.bmp")], check=True)
subprocess.run(["convert", "-size", "16x16", "plasma:fractal", "-seed", "3", "+dither",
                "-colors", "40", "-type", "palette", "-compress", "none",
                "BMP:" + path("pal8v5.bmp")], check=True)
for name, depth in (("rgb24v5", 24), ("pal8v5", 8)):
    with open(path(name + ".bmp"), "rb") as f:
        head = f.read(54)
    assert struct.unpack_from("<I", head, 14)[0] == 124, name
    assert struct.unpack_from("<H", head, 28)[0] == depth, name
    im = Image.open(path(name + ".bmp"))
    expect(name, "RGB" if depth == 24 else "Palettized", im.width, im.height, 1, rgba_of(im))


def bmp(depth, w, h, rows, palette=b"", colours_used=0, compression=0, masks=b"",
        info_size=40):
    """A BMP file: headers, optional masks and palette, then rows (already padded)."""
    offset = 14 + info_size + len(masks) + len(palette)
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", info_size, w, h, 1, depth, compression, len(data), 2835,
                       2835, colours_used, 0)
    info += b"\0" * (info_size - 40)
    return (struct.pack("<HIHHI", 0x4D42, offset + len(data), 0, 0, offset) + info + masks +
            palette + data)


def pad(row):
    return row + b"\0" * (-len(row) % 4)


def bmp8(name, colours_used, entries, w=5, h=3, top_down=False):
    pal = [((i * 7) % 256, (i * 13) % 256, (i * 29) % 256) for i in range(entries)]
    idx = [[(x * 4 + y * 7) % max(entries, 1) for x in range(w)] for y in range(h)]
    if entries == 16:
        idx[0][0] = 20  # beyond the file's count: opaque black
    file_rows = idx if top_down else idx[::-1]
    rows = [pad(bytes(r)) for r in file_rows]
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
    with open(path(name + ".bmp"), "wb") as f:
        f.write(bmp(8, w, -h if top_down else h, rows, palette, colours_used))
    known = min(entries, 256)
    expect(name, "Palettized", w, h, 1,
           [pal[i] + (255,) if i < known else (0, 0, 0, 255) for r in idx for i in r])


bmp8("pal8used0", 0, 256)
bmp8("pal8used16", 16, 16)
bmp8("pal8used300", 300, 300)  # 256 entries read, the rest skipped
bmp8("pal8topdown", 0, 256, top_down=True)


def bmp16(name, w, h, fields, compression):
    """fields: (mask, shift, bits) of red, green, blue."""
    px = gradient(w, h, 5)
    words = []
    exp = []
    for r, g, b in px:
        v = 0
        out = []
        for c, (mask, shift, bits) in zip((r, g, b), fields):
            q = c >> (8 - bits)
            v |= q << shift
            out.append(q >> (bits - 5) if bits >= 5 else q)
        words.append(v)
        exp.append(tuple(out) + (255,))
    grid = [words[y * w:(y + 1) * w] for y in range(h)]
    rows = [pad(struct.pack(f"<{w}H", *r)) for r in grid[::-1]]
    masks = struct.pack("<III", *(m for m, _, _ in fields)) if compression == 3 else b""
    with open(path(name + ".bmp"), "wb") as f:
        f.write(bmp(16, w, h, rows, compression=compression, masks=masks))
    expect(name, "RGB5551", w, h, 1, exp)


bmp16("rgb555", 3, 2, ((0x7C00, 10, 5), (0x03E0, 5, 5), (0x001F, 0, 5)), 0)
bmp16("rgb555fields", 4, 2, ((0x7C00, 10, 5), (0x03E0, 5, 5), (0x001F, 0, 5)), 3)
bmp16("rgb565", 5, 3, ((0xF800, 11, 5), (0x07E0, 5, 6), (0x001F, 0, 5)), 3)

row = [pad(b"\1\2\3")]
for name, data in (
        ("depth4", bmp(4, 2, 1, [pad(b"\x12")], b"\0" * 64, 16)),
        ("depth32", bmp(32, 1, 1, [b"\1\2\3\4"])),
        ("width0", bmp(24, 0, 1, row)),
        ("height0", bmp(24, 1, 0, row)),
        ("huge", bmp(24, 0x7FFFFFFF, 0x7FFFFFFF, row)),
        ("rle8", bmp(8, 1, 1, [b"\1\0\0\1"], b"\0" * 1024, 0, compression=1)),
        ("short", bmp(24, 4, 4, [pad(b"\7" * 12)] * 3)),
        ("shortheader", b"BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0")):
    with open(path(name + ".bmp"), "wb") as f:
        f.write(data)
    refuse(name)

# ---- ".bm8" -------------------------------------------------------------------------------------


def bm8(w, h, levels, offsets, indices, bpp=1, byte_size=None):
    pal = b"".join(bytes(((i * 3) % 256, (i * 5) % 256, (i * 9) % 256, 255)) for i in range(256))
    size = len(indices) if byte_size is None else byte_size
    return (struct.pack("<5I", size, w, h, bpp, levels) +
            struct.pack(f"<{len(offsets)}I", *offsets) + struct.pack("<II", 1, 0) + pal +
            bytes(indices))


idx = [(i * 11) % 256 for i in range(16)] + [1, 2, 3, 4] + [9]
with open(path("chain.bm8"), "wb") as f:
    f.write(bm8(4, 4, 3, [0, 16, 20], idx))
expect("chain", "Palettized", 4, 4, 3,
       [((i * 3) % 256, (i * 5) % 256, (i * 9) % 256, 255) for i in idx[:16]])
for name, data in (
        ("levels13", bm8(4, 4, 13, [0] * 13, idx)),
        ("offsetpast", bm8(4, 4, 3, [0, 16, 21], idx)),
        ("bigsize", bm8(4, 4, 1, [0], idx, byte_size=1 << 30)),
        ("toosmall", bm8(8, 8, 1, [0], idx)),
        ("bpp3", bm8(2, 2, 1, [0], idx, bpp=3))):
    with open(path(name + ".bm8"), "wb") as f:
        f.write(data)
    refuse(name)

# ---- ".tpl" (big-endian headers) --------------------------------------------------------------


def tpl(version=0x0020AF30, count=2, image_offset=0x80, palette_entries=4, height=4, width=8,
        min_filter=1, max_lod=0):
    # 0x00 header, 0x0C descriptors (2 x 8), 0x20 texture header 0 (I8 8x4), 0x44 texture
    # header 1 (C8 8x4), 0x68 palette header; images at 0x80 and 0xA0, palette data at 0xC0.
    out = bytearray(0xC8)
    struct.pack_into(">III", out, 0, version, count, 0x0C)
    struct.pack_into(">IIII", out, 0x0C, 0x20, 0, 0x44, 0x68)
    tex = ">HHIIIIIIfBBBB"
    struct.pack_into(tex, out, 0x20, height, width, 1, image_offset, 0, 0, min_filter, 1, 0.0, 0, 0,
                     max_lod, 0)
    struct.pack_into(tex, out, 0x44, 4, 8, 9, 0xA0, 0, 0, 1, 1, 0.0, 0, 0, 0, 0)
    struct.pack_into(">HBBII", out, 0x68, palette_entries, 0, 0, 1, 0xC0)
    out[0x80:0xC0] = bytes(range(64))
    struct.pack_into(">4H", out, 0xC0, 0xF800, 0x07E0, 0x001F, 0xFFFF)
    return bytes(out)


with open(path("texture.tpl"), "wb") as f:
    f.write(tpl())
expect("texture", "WiiTexture", 8, 4, 1)
# With a mip-map filter the chain through maxLOD must be in the file: 8x4 and 4x2 (a tile each)
# fit before the palette data, a third level does not.
with open(path("texturemips.tpl"), "wb") as f:
    f.write(tpl(min_filter=5, max_lod=1))
expect("texturemips", "WiiTexture", 8, 4, 1)
for name, data in (
        ("badversion", tpl(version=0x0020AF31)),
        ("imagepast", tpl(image_offset=0xB0)),
        ("palettepast", tpl(palette_entries=5)),
        ("countpast", tpl(count=0x10000000)),
        ("tootall", tpl(height=64)),
        ("mipspast", tpl(min_filter=5, max_lod=2)),
        ("truncated", tpl()[:10])):
    with open(path(name + ".tpl"), "wb") as f:
        f.write(data)
    refuse(name)
