#!/usr/bin/env python3
"""Makes the discs of the sound-run test.

    makeDisc.py OUT

OUT/tone.wav  0.5 s of 16-bit mono at 32 kHz, a decaying 440 Hz tone whose first sample is large
              (so the start of each play is found exactly in the recording);
OUT/wav/, OUT/ogg/, OUT/remote/  discs whose main.cs is soundRun.cs playing tone.wav, tone.ogg
              (oggenc from tone.wav) or tone.wav on the remote's speaker.
"""
import math
import os
import shutil
import struct
import subprocess
import sys

RATE = 32000


def tone():
    out = []
    for n in range(RATE // 2):
        v = 20000 * math.cos(2 * math.pi * 440 * n / RATE) * math.exp(-3.0 * n / RATE)
        out.append(int(round(v)))
    return out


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
    subprocess.run(["oggenc", "-Q", "-o", os.path.join(out, "tone.ogg"),
                    os.path.join(out, "tone.wav")], check=True)
    script = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "soundRun.cs")).read()
    for name, file, remote in [("wav", "tone.wav", 0), ("ogg", "tone.ogg", 0),
                               ("remote", "tone.wav", 1)]:
        disc = os.path.join(out, name)
        os.makedirs(disc)
        shutil.copy(os.path.join(out, file), disc)
        with open(os.path.join(disc, "main.cs"), "w") as f:
            f.write('$Run::file = "%s";\n$Run::remote = %d;\n' % (file, remote) + script)


if __name__ == "__main__":
    main()
