#!/usr/bin/env python3
"""A writer and dumper of THP movie files (version 0x00011000) for tests, benches and the disc.

    thpWriter.py make OUT --fps F (--frames JPEG... | --pattern N --size WxH)
                 [--wav FILE ...] [--offsets] [--quality Q]
    thpWriter.py dump FILE

Written from the file layout the movie player reads (docs/decisions-movies.md), all big-endian:
a 48-byte header, the component table (u32 count, 16 kind bytes: 0 video, 1 audio, 0xFF unused)
followed by the video record (width, height, type 0) and, with sound, the audio record
(channels, 32000, total sample frames, tracks); with --offsets the frame end offsets (one u32 a
frame, counted from the first frame); then the frames, each 32-byte aligned:
u32 next frame's size (the first frame's in the last frame), u32 previous frame's size (not read
by the player), u32 per component, the JPEG picture padded to 4 bytes, and last the audio
component: one block per track, all of the component's size. An audio block is u32 channels,
u32 sample frames n, n frames of s16 (left then right), zero padding.

--frames embeds JPEG files as they are (baseline or progressive, 4:2:0, all of one size, sides
multiples of 16); --pattern draws N numbered test pictures of WxH and codes them as baseline 4:2:0
JPEG with Pillow (quality Q, default 90). Each --wav is one track: 16-bit PCM at 32,000 Hz, mono or
stereo; frame k gets round((k + 1) * 32000 / F) - round(k * 32000 / F) sample frames (a shorter
track is padded with silence, a longer one cut). Runs under /usr/bin/python3 (numpy, Pillow).
"""
import argparse
import io
import struct
import sys
import wave

import numpy as np
from PIL import Image

VERSION = 0x00011000
RATE = 32000


def fail(message):
    sys.stderr.write("thpWriter: %s\n" % message)
    sys.exit(1)


def pad(data, n):
    return data + b"\0" * (-len(data) % n)


def pattern_picture(k, w, h, quality):
    """Frame k: gradients that move with k, a bar at a k-dependent column, and the number in
    blocks of 8 x 8 (bit i of k lights block i of the top row), so a shown frame can be named."""
    y, x = np.mgrid[0:h, 0:w]
    r = (x * 255 // max(w - 1, 1) + 7 * k) % 256
    g = (y * 255 // max(h - 1, 1) + 13 * k) % 256
    b = ((x + y) * 3 + 29 * k) % 256
    img = np.stack([r, g, b], axis=-1).astype(np.uint8)
    bar = (k * 8) % w
    img[:, bar:bar + 4] = (255, 255, 255)
    for i in range(min(16, w // 8)):
        img[0:8, 8 * i:8 * i + 8] = (255, 255, 255) if (k >> i) & 1 else (0, 0, 0)
    out = io.BytesIO()
    Image.fromarray(img, "RGB").save(out, "JPEG", quality=quality, subsampling=2)
    return out.getvalue()


def check_jpeg(path, data):
    im = Image.open(io.BytesIO(data))
    if im.format != "JPEG" or im.mode != "RGB":
        fail("%s: not a colour JPEG picture" % path)
    layers = [(h, v) for (_, h, v, _) in getattr(im, "layer", [])]
    if layers != [(2, 2), (1, 1), (1, 1)]:
        fail("%s: not sampled 4:2:0" % path)
    w, h = im.size
    if w % 16 or h % 16:
        fail("%s: %dx%d: sides must be multiples of 16" % (path, w, h))
    return w, h


def read_wav(path):
    try:
        with wave.open(path, "rb") as f:
            channels, width, rate, n = f.getnchannels(), f.getsampwidth(), f.getframerate(), f.getnframes()
            raw = f.readframes(n)
    except (OSError, wave.Error) as e:
        fail("%s: %s" % (path, e))
    if rate != RATE:
        fail("%s: sample rate %d Hz, only %d Hz is taken" % (path, rate, RATE))
    if width != 2 or channels not in (1, 2):
        fail("%s: %d channels of %d bytes, only 16-bit mono or stereo is taken" % (path, channels, width))
    return channels, np.frombuffer(raw, dtype="<i2").reshape(-1, channels)


def samples_per_frame(k, fps):
    return round((k + 1) * RATE / fps) - round(k * RATE / fps)


def make(args):
    if args.fps <= 0 or args.fps > 120:
        fail("--fps %g outside (0, 120]" % args.fps)
    pictures = []
    if args.frames:
        size = None
        for path in args.frames:
            with open(path, "rb") as f:
                data = f.read()
            s = check_jpeg(path, data)
            if size and s != size:
                fail("%s: %dx%d, the first picture is %dx%d" % (path, s[0], s[1], size[0], size[1]))
            size = s
            pictures.append(data)
        width, height = size
    else:
        if not args.pattern or not args.size:
            fail("--frames or --pattern N --size WxH is needed")
        width, height = (int(v) for v in args.size.lower().split("x"))
        if width % 16 or height % 16 or not (16 <= width <= 1024 and 16 <= height <= 1024):
            fail("--size %s: sides must be multiples of 16 from 16 to 1024" % args.size)
        pictures = [pattern_picture(k, width, height, args.quality) for k in range(args.pattern)]
    n = len(pictures)
    tracks = [read_wav(p) for p in (args.wav or [])]
    counts = [samples_per_frame(k, args.fps) for k in range(n)]
    has_audio = bool(tracks)
    kinds = [0] + ([1] if has_audio else [])

    frames = []
    starts = np.cumsum([0] + counts)
    for k in range(n):
        video = pad(pictures[k], 4)
        comps = [video]
        if has_audio:
            blocks = []
            for channels, samples in tracks:
                chunk = samples[starts[k]:starts[k] + counts[k]]
                if len(chunk) < counts[k]:
                    chunk = np.concatenate([chunk, np.zeros((counts[k] - len(chunk), channels), "<i2")])
                blocks.append(struct.pack(">II", channels, counts[k]) + chunk.astype(">i2").tobytes())
            size = max(len(b) for b in blocks)
            size += -size % 4
            comps.append(b"".join(b.ljust(size, b"\0") for b in blocks))
        sizes = [len(comps[0])] + ([len(comps[1]) // len(tracks)] if has_audio else [])
        frames.append((sizes, b"".join(comps)))
    frame_sizes = [len(pad(b"\0" * (8 + 4 * len(kinds)) + body, 32)) for _, body in frames]

    out = bytearray()
    comp_table = struct.pack(">I", len(kinds)) + bytes(kinds + [0xFF] * (16 - len(kinds)))
    comp_table += struct.pack(">III", width, height, 0)
    if has_audio:
        comp_table += struct.pack(">IIII", max(c for c, _ in tracks), RATE, sum(counts), len(tracks))
    offsets_at = 48 + len(comp_table) if args.offsets else 0
    table = b""
    if args.offsets:
        table = struct.pack(">%dI" % n, *np.cumsum(frame_sizes).tolist())
    first = 48 + len(comp_table) + len(table)
    first += -first % 32
    data_size = sum(frame_sizes)
    header = b"THP\0" + struct.pack(">IIIfIIIIIII", VERSION, max(frame_sizes),
                                    max(counts) if has_audio else 0, args.fps, n, frame_sizes[0],
                                    data_size, 48, offsets_at, first, first + data_size - frame_sizes[-1])
    out += header + comp_table + table
    out += b"\0" * (first - len(out))
    for k, (sizes, body) in enumerate(frames):
        nxt = frame_sizes[(k + 1) % n]
        prev = frame_sizes[k - 1] if k else 0
        frame = struct.pack(">II", nxt, prev) + struct.pack(">%dI" % len(sizes), *sizes) + body
        out += pad(frame, 32)
    with open(args.out, "wb") as f:
        f.write(out)


def u32(data, at):
    return struct.unpack_from(">I", data, at)[0]


def dump(args):
    with open(args.file, "rb") as f:
        data = f.read()
    if len(data) < 48 or data[:4] != b"THP\0":
        fail("%s: not a THP file" % args.file)
    fields = struct.unpack_from(">IIIfIIIIIII", data, 4)
    names = ["version", "largest frame", "largest sample pairs", "frame rate", "frames",
             "first frame size", "frame data size", "component table", "offset table",
             "first frame", "last frame"]
    for name, value in zip(names, fields):
        print("%s: %s" % (name, ("0x%08x" % value) if name == "version" else
                          ("%g" % value if name == "frame rate" else value)))
    count = u32(data, fields[7])
    kinds = list(data[fields[7] + 4:fields[7] + 4 + count])
    at = fields[7] + 20
    for kind in kinds:
        if kind == 0:
            print("video: %dx%d type %d" % struct.unpack_from(">III", data, at))
            at += 12
        elif kind == 1:
            print("audio: %d channels, %d Hz, %d sample frames, %d tracks" % struct.unpack_from(">IIII", data, at))
            at += 16
    at, size = fields[9], fields[5]
    for k in range(fields[4]):
        nxt = u32(data, at)
        sizes = struct.unpack_from(">%dI" % count, data, at + 8)
        print("frame %d: offset %d size %d components %s" % (k, at, size, list(sizes)))
        at, size = at + size, nxt


def main():
    parser = argparse.ArgumentParser(prog="thpWriter.py")
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("out")
    m.add_argument("--fps", type=float, required=True)
    m.add_argument("--frames", nargs="+")
    m.add_argument("--pattern", type=int)
    m.add_argument("--size")
    m.add_argument("--wav", nargs="+")
    m.add_argument("--offsets", action="store_true")
    m.add_argument("--quality", type=int, default=90)
    d = sub.add_parser("dump")
    d.add_argument("file")
    args = parser.parse_args()
    make(args) if args.command == "make" else dump(args)


if __name__ == "__main__":
    main()
