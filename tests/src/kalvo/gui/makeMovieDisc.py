#!/usr/bin/env python3
"""Makes the movie tests' disc: movies written by tools/thpWriter.py, the same files with single
fields or frame words changed (each a fault the player must refuse or end on), and the JPEG
pictures with libjpeg's own decodings (djpeg) to compare the player's planes and frames with.

    makeMovieDisc.py THPWRITER OUTDIR
"""
import os
import struct
import subprocess
import sys
import wave

import numpy as np

writer, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
py = sys.executable


def make(name, *args):
    subprocess.run([py, writer, "make", os.path.join(out, name)] + list(args), check=True)


def wav(name, channels, frames, seed):
    t = np.arange(frames)
    cols = [((t * (7 + seed) + c * 1000) % 40000 - 20000) for c in range(channels)]
    data = np.stack(cols, axis=-1).astype("<i2")
    with wave.open(os.path.join(out, name), "wb") as f:
        f.setnchannels(channels)
        f.setsampwidth(2)
        f.setframerate(32000)
        f.writeframes(data.tobytes())


def patch(src, dst, at, fmt, *values):
    data = bytearray(open(os.path.join(out, src), "rb").read())
    struct.pack_into(fmt, data, at, *values)
    open(os.path.join(out, dst), "wb").write(data)


def u32(name, at):
    return struct.unpack_from(">I", open(os.path.join(out, name), "rb").read(), at)[0]


# Pacing movies: 8 small frames, looped by the tests.
for fps in ("29.97", "25", "59.94", "30", "23.98"):
    make("pace%s.thp" % fps.replace(".", ""), "--fps", fps, "--pattern", "8", "--size", "32x32")
make("loop100.thp", "--fps", "59.94", "--pattern", "100", "--size", "16x16", "--quality", "50")
make("offsets.thp", "--fps", "29.97", "--pattern", "12", "--size", "32x32", "--offsets")
make("nooffsets.thp", "--fps", "29.97", "--pattern", "12", "--size", "32x32")
# Sound: a stereo track exactly as long as the movie (10 frames at 25 fps: 12,800 frames), and a
# movie with a mono and a stereo track.
wav("stereo.wav", 2, 12800, 0)
wav("mono.wav", 1, 12800, 3)
make("sound.thp", "--fps", "25", "--pattern", "10", "--size", "32x32", "--wav", os.path.join(out, "stereo.wav"))
make("tracks.thp", "--fps", "25", "--pattern", "10", "--size", "32x32", "--wav", os.path.join(out, "mono.wav"),
     os.path.join(out, "stereo.wav"))
# Constant sound (left 1000, right 2001) for the mixer's arithmetic: 50 frames at 25 fps.
with wave.open(os.path.join(out, "values.wav"), "wb") as f:
    f.setnchannels(2)
    f.setsampwidth(2)
    f.setframerate(32000)
    f.writeframes(np.tile(np.array([1000, 2001], "<i2"), 64000).tobytes())
make("values.thp", "--fps", "25", "--pattern", "50", "--size", "16x16", "--quality", "50", "--wav",
     os.path.join(out, "values.wav"))
# The working memory's example: 640 x 480, largest frame 65,536 bytes, 1,600 sample pairs.
make("big.thp", "--fps", "20", "--pattern", "3", "--size", "640x480", "--quality", "75", "--wav",
     os.path.join(out, "stereo.wav"))
make("bignosound.thp", "--fps", "20", "--pattern", "3", "--size", "640x480", "--quality", "75")
for name in ("big", "bignosound"):
    data = bytearray(open(os.path.join(out, name + ".thp"), "rb").read())
    assert len(data) >= 65536 and struct.unpack_from(">I", data, 8)[0] <= 65536
    struct.pack_into(">II", data, 8, 65536, 1600 if name == "big" else 0)
    open(os.path.join(out, name + ".thp"), "wb").write(data)
make("picture.thp", "--fps", "30", "--pattern", "2", "--size", "64x48", "--quality", "85")

# Refused at open: one field changed each (header offsets: 4 version, 8 largest frame, 16 frame
# rate, 20 frames, 40 first frame; video record at 68: width, 72: height).
size = os.path.getsize(os.path.join(out, "pace2997.thp"))
for name, at, fmt, value in [
        ("v10000", 4, ">I", 0x00010000), ("noframes", 20, ">I", 0), ("width20", 68, ">I", 20),
        ("width2048", 68, ">I", 2048), ("bigframe", 8, ">I", size + 32), ("tinyframe", 8, ">I", 8),
        ("rate0", 16, ">f", 0.0), ("rate121", 16, ">f", 121.0), ("ratenan", 16, ">I", 0x7fc00000),
        ("firstpast", 40, ">I", size + 64), ("comps17", 48, ">I", 17), ("kind2", 52, ">B", 2)]:
    patch("pace2997.thp", "bad_%s.thp" % name, at, fmt, value)
patch("sound.thp", "bad_pairs.thp", 12, ">I", 32001)

# Ends in the error state: frame 3's words broken (frame k at the first frame's offset plus the
# sizes before it; words: 0 next size, 8 video size, 12 audio size).
def frame_offsets(name):
    """(offset, size) of each frame, walked through the next-size words."""
    first = u32(name, 40)
    pos, size_k, out_ = first, u32(name, 24), []
    for _ in range(u32(name, 20)):
        out_.append((pos, size_k))
        pos, size_k = pos + size_k, u32(name, pos)
    return out_


sizes = frame_offsets("sound.thp")
f3 = sizes[3][0]
patch("sound.thp", "bad_nextsize.thp", f3, ">I", 1 << 20)
patch("sound.thp", "bad_compsum.thp", f3 + 8, ">I", 1 << 16)
patch("sound.thp", "bad_audioblock.thp", f3 + 16 + u32("sound.thp", f3 + 8) + 4, ">I", 1 << 20)
# A picture that is no JPEG: an end marker right after the start marker, in frame 0 (preparing
# fails) and in frame 2 (the movie ends in the error state).
pace = frame_offsets("pace2997.thp")
patch("pace2997.thp", "bad_picture0.thp", pace[0][0] + 12 + 2, ">H", 0xFFD9)
patch("pace2997.thp", "bad_picture2.thp", pace[2][0] + 12 + 2, ">H", 0xFFD9)

# A picture of the movie "picture.thp" and libjpeg's decodings of it.
data = open(os.path.join(out, "picture.thp"), "rb").read()
f0 = u32("picture.thp", 40)
jpeg = data[f0 + 12:f0 + 12 + u32("picture.thp", f0 + 8)]
open(os.path.join(out, "picture0.jpg"), "wb").write(jpeg)
with open(os.path.join(out, "picture0.gray.pgm"), "wb") as f:
    subprocess.run(["djpeg", "-grayscale", "-pnm", os.path.join(out, "picture0.jpg")], stdout=f, check=True)
with open(os.path.join(out, "picture0.nosmooth.ppm"), "wb") as f:
    subprocess.run(["djpeg", "-nosmooth", "-pnm", os.path.join(out, "picture0.jpg")], stdout=f, check=True)
