#!/usr/bin/env python3
"""Makes the discs of the emitter run.

    makeDisc.py OUT

OUT/tone.wav  0.5 s of 16-bit mono at 32 kHz, a decaying 440 Hz tone whose first sample is large
              (so the start of each play is found exactly in the recording);
OUT/loop/, OUT/gap/  discs whose main.cs is emitterRun.cs for that case, beside tone.wav.
"""
import math
import os
import shutil
import struct
import sys

RATE = 32000


def tone():
    return [int(round(20000 * math.cos(2 * math.pi * 440 * n / RATE) * math.exp(-3.0 * n / RATE)))
            for n in range(RATE // 2)]


def wav(path, samples):
    data = struct.pack("<%dh" % len(samples), *samples)
    head = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16) + b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(head + data)


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    wav(os.path.join(out, "tone.wav"), tone())
    script = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "emitterRun.cs")).read()
    for case in ("loop", "gap"):
        disc = os.path.join(out, case)
        os.makedirs(disc)
        shutil.copy(os.path.join(out, "tone.wav"), disc)
        with open(os.path.join(disc, "main.cs"), "w") as f:
            f.write('$Run::case = "%s";\n' % case + script)


if __name__ == "__main__":
    main()
