#!/usr/bin/env python3
"""Writes and parses lighting cache files (".ml") from their layout, standard library only.

    import mlWriter
    data = mlWriter.build(chunks, png=True)   # bytes of a file
    chunks = mlWriter.parse(data, png=True)   # the same structure back

A chunk is a dict:
    {"type": 0, "crc": C}                                           the mission chunk
    {"type": 1, "crc": C, "counts": [..], "indices": [..],
     "maps": [(w, h, rgb_bytes), ..], "alarm": bool, "vcounts": [..],
     "normal": [(r, g, b, a), ..], "alarm_colors": [(r, g, b, a), ..]}   an interior
    {"type": 2, "crc": C, "texels": [u16 * 512 * 512]}              a terrain (row-major)

Every integer is a little-endian U32. An interior's light maps are PNG images (png=True: the
lighting quality 0) or the engine's bitmap stream (".dbm" dump: version 3, format 2 (RGB), byte
size, pixels, width, height, 1 level, 12 level offsets); its colour block is one raw deflate
stream. A terrain's light map is a 512 x 512 RGB PNG of the texels' 5-bit fields (0..31); bit 0
of a texel is not stored and parses back as 1.

Command line:
    mlWriter.py dump FILE [--dbm]    prints the file field by field
    mlWriter.py seeds DIR            writes the fuzz seeds
    mlWriter.py disc FILE MCRC [TCRC...] [--version N]
                                     a mission file of terrain chunks (the relight tests)
"""
import struct
import sys
import zlib

VERSION = 17
TERRAIN_SIZE = 512


def _u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def _png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_rgb(w, h, rgb):
    """An 8-bit RGB PNG of w x h pixels (rgb: 3 bytes a pixel, rows top to bottom)."""
    rows = b"".join(b"\0" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))
    header = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header)
            + _png_chunk(b"IDAT", zlib.compress(rows)) + _png_chunk(b"IEND", b""))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data, pos):
    """Decodes the 8-bit RGB or RGBA PNG at data[pos:]: (w, h, rgb bytes, end position)."""
    if data[pos:pos + 8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG at %d" % pos)
    pos += 8
    idat = b""
    w = h = colour = 0
    while True:
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError("unsupported PNG")
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * bpp
    out = bytearray()
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, _paeth(a, b, c))[f]) & 0xFF
        out += line if bpp == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3)
        prev = line
    return w, h, bytes(out), pos


def dbm_rgb(w, h, rgb):
    """The engine's bitmap stream of an RGB bitmap without mip levels."""
    return (_u32(3) + _u32(2) + _u32(len(rgb)) + rgb + _u32(w) + _u32(h) + _u32(1)
            + b"".join(_u32(0) for _ in range(12)))


def read_dbm(data, pos):
    version, fmt, size = struct.unpack("<III", data[pos:pos + 12])
    if version != 3 or fmt != 2:
        raise ValueError("not an RGB bitmap stream at %d" % pos)
    rgb = data[pos + 12:pos + 12 + size]
    pos += 12 + size
    w, h, _levels = struct.unpack("<III", data[pos:pos + 12])
    return w, h, rgb, pos + 12 + 48


def _colour_block(chunk):
    out = bytearray(_u32(1 if chunk["alarm"] else 0))
    out += _u32(len(chunk["vcounts"])) + b"".join(_u32(v) for v in chunk["vcounts"])
    start = 0
    for n in chunk["vcounts"]:
        normal = chunk["normal"][start:start + n]
        out += b"".join(bytes(c) for c in normal)
        if chunk["alarm"]:
            alarm = chunk["alarm_colors"][start:start + n]
            if alarm == normal:
                out += _u32(1)
            else:
                out += _u32(0) + b"".join(bytes(c) for c in alarm)
        start += n
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(bytes(out)) + packer.flush()


def _chunk_body(chunk, png):
    body = _u32(chunk["crc"])
    if chunk["type"] == 1:
        block = (_u32(len(chunk["counts"])) + b"".join(_u32(v) for v in chunk["counts"])
                 + _u32(len(chunk["indices"])) + b"".join(_u32(v) for v in chunk["indices"])
                 + _u32(len(chunk["maps"])))
        for w, h, rgb in chunk["maps"]:
            block += png_rgb(w, h, rgb) if png else dbm_rgb(w, h, rgb)
        colours = _colour_block(chunk)
        body += _u32(len(block)) + block + _u32(len(colours)) + colours
    elif chunk["type"] == 2:
        rgb = bytearray()
        for t in chunk["texels"]:
            rgb += bytes((t >> 11, (t >> 6) & 31, (t >> 1) & 31))
        body += png_rgb(TERRAIN_SIZE, TERRAIN_SIZE, bytes(rgb))
    return body


def build(chunks, png=True, version=VERSION):
    """The bytes of a cache file holding the chunks in order."""
    out = _u32(version) + _u32(len(chunks))
    for chunk in chunks:
        out += _u32(chunk["type"]) + _chunk_body(chunk, png)
    return out


def parse(data, png=True):
    """The chunks of a cache file; raises ValueError on anything the layout does not allow."""
    def u32(pos):
        if pos + 4 > len(data):
            raise ValueError("truncated at %d" % pos)
        return struct.unpack("<I", data[pos:pos + 4])[0], pos + 4

    version, pos = u32(0)
    if version != VERSION:
        raise ValueError("version %d" % version)
    count, pos = u32(pos)
    chunks = []
    for i in range(count):
        kind, pos = u32(pos)
        if (i == 0) != (kind == 0) or kind > 2:
            raise ValueError("chunk %d of type %d" % (i, kind))
        crc, pos = u32(pos)
        chunk = {"type": kind, "crc": crc}
        if kind == 1:
            s1, pos = u32(pos)
            end1 = pos + s1
            n, pos = u32(pos)
            chunk["counts"] = list(struct.unpack("<%dI" % n, data[pos:pos + 4 * n]))
            pos += 4 * n
            n, pos = u32(pos)
            chunk["indices"] = list(struct.unpack("<%dI" % n, data[pos:pos + 4 * n]))
            pos += 4 * n
            n, pos = u32(pos)
            chunk["maps"] = []
            for _ in range(n):
                w, h, rgb, pos = read_png(data, pos) if png else read_dbm(data, pos)
                chunk["maps"].append((w, h, rgb))
            if pos != end1:
                raise ValueError("light-map block of %d bytes ends at %d" % (s1, pos))
            s2, pos = u32(pos)
            raw = zlib.decompressobj(-15).decompress(data[pos:pos + s2])
            chunk["colour_bytes"] = len(raw)
            pos += s2
            alarm, v = struct.unpack("<II", raw[:8])
            chunk["alarm"] = alarm != 0
            chunk["vcounts"] = list(struct.unpack("<%dI" % v, raw[8:8 + 4 * v]))
            q = 8 + 4 * v
            chunk["normal"], chunk["alarm_colors"] = [], []
            for n in chunk["vcounts"]:
                normal = [tuple(raw[q + 4 * k:q + 4 * k + 4]) for k in range(n)]
                q += 4 * n
                chunk["normal"] += normal
                if chunk["alarm"]:
                    same = struct.unpack("<I", raw[q:q + 4])[0]
                    q += 4
                    if same:
                        chunk["alarm_colors"] += normal
                    else:
                        chunk["alarm_colors"] += [tuple(raw[q + 4 * k:q + 4 * k + 4])
                                                  for k in range(n)]
                        q += 4 * n
        elif kind == 2:
            w, h, rgb, pos = read_png(data, pos)
            if (w, h) != (TERRAIN_SIZE, TERRAIN_SIZE):
                raise ValueError("terrain light map %dx%d" % (w, h))
            chunk["texels"] = [(rgb[3 * k] << 11) | (rgb[3 * k + 1] << 6) | (rgb[3 * k + 2] << 1) | 1
                               for k in range(w * h)]
        chunks.append(chunk)
    if pos != len(data):
        raise ValueError("%d bytes after the last chunk" % (len(data) - pos))
    return chunks


# ---- Samples -------------------------------------------------------------------------------------

def sample_interior(crc, alarm=False, same=False):
    """A small interior chunk: two detail levels, three 4 x 2 light maps, a few colours."""
    maps = [(4, 2, bytes((i * 40 + k) & 0xFF for k in range(24))) for i in range(3)]
    normal = [(i * 10 & 0xFF, 20, 30, 255) for i in range(5)]
    chunk = {"type": 1, "crc": crc, "counts": [2, 1], "indices": [0, 3, 1], "maps": maps,
             "alarm": alarm, "vcounts": [3, 2], "normal": normal, "alarm_colors": []}
    if alarm:
        chunk["alarm_colors"] = list(normal[:3]) + ([normal[3], normal[4]] if same
                                                    else [(1, 2, 3, 4), (5, 6, 7, 8)])
    return chunk


def sample_terrain(crc):
    texels = [((x * 31 // 511) << 11) | ((y * 31 // 511) << 6) | (((x + y) & 31) << 1)
              for y in range(TERRAIN_SIZE) for x in range(TERRAIN_SIZE)]
    texels[0] = 0xFFFE
    return {"type": 2, "crc": crc, "texels": texels}


def _write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) >= 2 and argv[0] == "dump":
        data = open(argv[1], "rb").read()
        for i, chunk in enumerate(parse(data, png="--dbm" not in argv)):
            fields = {k: v for k, v in chunk.items() if k not in ("texels", "maps")}
            if "maps" in chunk:
                fields["maps"] = [(w, h, zlib.crc32(rgb)) for w, h, rgb in chunk["maps"]]
            if "texels" in chunk:
                fields["texels"] = zlib.crc32(struct.pack("<%dH" % len(chunk["texels"]),
                                                          *chunk["texels"]))
            print("chunk %d: %s" % (i, fields))
        return 0
    if len(argv) == 2 and argv[0] == "seeds":
        out = argv[1]
        mission = {"type": 0, "crc": 0x1234}
        _write(out + "/mission-only", build([mission]))
        _write(out + "/interior-png", build([mission, sample_interior(7)]))
        _write(out + "/interior-alarm-png", build([mission, sample_interior(7, alarm=True)]))
        _write(out + "/interior-alarm-same-dbm",
               build([mission, sample_interior(7, alarm=True, same=True)], png=False))
        _write(out + "/interior-dbm", build([mission, sample_interior(7)], png=False))
        _write(out + "/terrain", build([mission, sample_terrain(9)]))
        return 0
    if len(argv) >= 3 and argv[0] == "disc":
        # FILE MISSIONCRC [TERRAINCRC...] [--version N]: a mission chunk for the connection's
        # mission CRC (the file holds it XOR the version), then one terrain chunk per CRC.
        args = argv[1:]
        version = VERSION
        if "--version" in args:
            k = args.index("--version")
            version = int(args[k + 1], 0)
            del args[k:k + 2]
        out, mission_crc = args[0], int(args[1], 0)
        chunks = [{"type": 0, "crc": mission_crc ^ VERSION}]
        chunks += [sample_terrain(int(crc, 0)) for crc in args[2:]]
        _write(out, build(chunks, version=version))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
