#!/usr/bin/env python3
"""The demo disc's intro movie and its subtitles.

    makeDemoMovie.py OUTDIR [--thp-writer PATH]

Draws 50 pictures of 320 x 240 for 25 frames a second (Pillow): a title card for the first 20
frames ("KALVO" in blocks over a gradient that brightens) and a countdown 3, 2, 1 of 10 frames a
digit (seven-segment digits on a coloured field); synthesises 2 s of a mono melody at 32 kHz
(numpy: eight notes with short fades, so no note clicks); writes OUTDIR/intro.thp with
tools/thpWriter.py and OUTDIR/intro.srt beside it (three entries, the second of two lines, CR LF
line ends). Everything is drawn from shapes and arithmetic only (no fonts), so the same Debian
packages give the same bytes; the CTest demo_movie_remade makes both again and compares them with
disc/kalvo.game/movies. Runs under /usr/bin/python3 (numpy, Pillow).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np
from PIL import Image, ImageDraw

# The shared 5 x 7 capitals (tools/pixelFont.py).
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixelFont import FONT  # noqa: E402

W, H = 320, 240
FPS = 25
FRAMES = 50
TITLE_FRAMES = 20
RATE = 32000

# Seven segments a, b, c, d, e, f, g of the digits.
SEGMENTS = {1: "bc", 2: "abdeg", 3: "abcdg"}

SUBTITLES = [
    (100, 700, ["Kalvo Party"]),
    (720, 1400, ["The theater opens", "in three..."]),
    (1450, 1950, ["Curtain up!"]),
]


def title_card(k):
    y = np.arange(H, dtype=np.int32)[:, None]
    x = np.arange(W, dtype=np.int32)[None, :]
    lift = 4 * k
    r = np.broadcast_to(40 + y * 60 // H + lift, (H, W))
    g = np.broadcast_to(20 + x * 40 // W + lift // 2, (H, W))
    b = np.broadcast_to(90 + (x + y) * 50 // (W + H) + lift, (H, W))
    img = Image.fromarray(np.stack([r, g, b], axis=-1).clip(0, 255).astype(np.uint8), "RGB")
    draw = ImageDraw.Draw(img)
    cell, gap = 8, 8
    word = "KALVO"
    width = len(word) * 5 * cell + (len(word) - 1) * gap
    x0, y0 = (W - width) // 2, (H - 7 * cell) // 2 - 20
    for i, letter in enumerate(word):
        for row, bits in enumerate(FONT[letter]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    px = x0 + i * (5 * cell + gap) + col * cell
                    py = y0 + row * cell
                    draw.rectangle([px, py, px + cell - 1, py + cell - 1], fill=(255, 230, 150))
    # A bar that grows under the title over the card's frames.
    draw.rectangle([40, 170, 40 + (240 * (k + 1)) // TITLE_FRAMES - 1, 177], fill=(230, 230, 230))
    return img


def countdown(k):
    digit = 3 - (k - TITLE_FRAMES) // 10
    fields = {3: (180, 50, 50), 2: (50, 150, 60), 1: (50, 70, 180)}
    img = Image.new("RGB", (W, H), fields[digit])
    draw = ImageDraw.Draw(img)
    # The digit 60 wide and 120 high, segments 14 thick, centred.
    x0, y0, w, h, t = 130, 60, 60, 120, 14
    boxes = {
        "a": (x0, y0, x0 + w, y0 + t), "g": (x0, y0 + (h - t) // 2, x0 + w, y0 + (h + t) // 2),
        "d": (x0, y0 + h - t, x0 + w, y0 + h), "f": (x0, y0, x0 + t, y0 + h // 2),
        "b": (x0 + w - t, y0, x0 + w, y0 + h // 2), "e": (x0, y0 + h // 2, x0 + t, y0 + h),
        "c": (x0 + w - t, y0 + h // 2, x0 + w, y0 + h),
    }
    for s in SEGMENTS[digit]:
        x1, y1, x2, y2 = boxes[s]
        draw.rectangle([x1, y1, x2 - 1, y2 - 1], fill=(250, 250, 250))
    # A ring of ten ticks, one more lit each frame of the digit.
    lit = (k - TITLE_FRAMES) % 10 + 1
    for i in range(10):
        colour = (250, 250, 250) if i < lit else (0, 0, 0)
        draw.rectangle([35 + 25 * i, 200, 35 + 25 * i + 15, 210], fill=colour)
    return img


def melody():
    """2 s of eight notes, s16 mono."""
    notes = [523.25, 587.33, 659.26, 698.46, 783.99, 698.46, 659.26, 523.25]
    n = RATE * 2 // len(notes)
    t = np.arange(n, dtype=np.float64) / RATE
    fade = np.minimum(1.0, np.minimum(np.arange(n), n - 1 - np.arange(n)) / 320.0)
    parts = [np.sin(2 * np.pi * f * t) * fade * 9000.0 for f in notes]
    return np.round(np.concatenate(parts)).astype("<i2")


def srt_text():
    def stamp(ms):
        return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
    entries = []
    for i, (start, end, lines) in enumerate(SUBTITLES, 1):
        entries.append("\r\n".join([str(i), stamp(start) + " --> " + stamp(end)] + lines))
    return ("\r\n\r\n".join(entries) + "\r\n").encode("ascii")


def main():
    parser = argparse.ArgumentParser(description="The demo disc's intro movie")
    parser.add_argument("outdir")
    parser.add_argument("--thp-writer",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                             "thpWriter.py"))
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        pictures = []
        for k in range(FRAMES):
            img = title_card(k) if k < TITLE_FRAMES else countdown(k)
            path = os.path.join(work, "f%02d.jpg" % k)
            img.save(path, "JPEG", quality=90, subsampling=2)
            pictures.append(path)
        wav_path = os.path.join(work, "melody.wav")
        with wave.open(wav_path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(melody().tobytes())
        run = subprocess.run([sys.executable, args.thp_writer, "make",
                              os.path.join(args.outdir, "intro.thp"), "--fps", str(FPS),
                              "--frames"] + pictures + ["--wav", wav_path])
        if run.returncode != 0:
            return 1
    with open(os.path.join(args.outdir, "intro.srt"), "wb") as f:
        f.write(srt_text())
    return 0


if __name__ == "__main__":
    sys.exit(main())
