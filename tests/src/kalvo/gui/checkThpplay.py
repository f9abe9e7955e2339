#!/usr/bin/env python3
"""thpplay on movies made by tools/thpWriter.py: the recorded sound holds a stereo track's samples
exactly, in order, nothing missing; without sound at 25 fps on EURGB60 the frames appear at the
retraces 0, 3, 5, 8, 10, 12, 15, ...; the pictures shown are their frames; a file of version
0x00010000 fails with one line.

    checkThpplay.py THPPLAY THPWRITER WORKDIR
"""
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import wave

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import movieSound  # noqa: E402

thpplay, writer, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
disc = os.path.join(work, "disc")
os.makedirs(disc)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def make(name, *args):
    subprocess.run([sys.executable, writer, "make", os.path.join(disc, name)] + list(args), check=True)


def play(name, *extra):
    shots = os.path.join(work, name + ".shots")
    wav = os.path.join(work, name + ".wav")
    env = dict(os.environ, KALVO_TV="eurgb60", KALVO_VIDEO="headless", KALVO_PREFAULT="off")
    r = subprocess.run([thpplay, disc, "/" + name, wav, shots] + list(extra), env=env,
                       capture_output=True, text=True, timeout=120)
    return r, shots, wav


# A stereo track of exactly the movie's length (12 frames at 25 fps: 15,360 sample frames).
t = np.arange(15360)
track = np.stack([(t * 11) % 50000 - 25000, 20000 - (t * 5) % 40000], axis=-1).astype("<i2")
with wave.open(os.path.join(work, "track.wav"), "wb") as f:
    f.setnchannels(2)
    f.setsampwidth(2)
    f.setframerate(32000)
    f.writeframes(track.tobytes())
make("sound.thp", "--fps", "25", "--pattern", "12", "--size", "64x48", "--wav", os.path.join(work, "track.wav"))
r, _, wav = play("sound.thp")
check(r.returncode == 0, "sound.thp: exit %d: %s" % (r.returncode, r.stderr.strip()))
movieSound.check_track(check, wav, track, "sound.thp")

# Without sound: 25 fps on 59.94 fields.
make("quiet.thp", "--fps", "25", "--pattern", "12", "--size", "64x48", "--quality", "95")
r, shots, _ = play("quiet.thp")
check(r.returncode == 0, "quiet.thp: exit %d: %s" % (r.returncode, r.stderr.strip()))
names = sorted(os.listdir(shots), key=lambda n: int(re.match(r"r(\d+)_", n).group(1)))
pairs = [tuple(int(v) for v in re.match(r"r(\d+)_f(\d+)\.png$", n).groups()) for n in names]
check([p[0] for p in pairs[:7]] == [0, 3, 5, 8, 10, 12, 15], "quiet.thp: retraces %s" % [p[0] for p in pairs])
check([p[1] for p in pairs] == list(range(12)), "quiet.thp: frames %s" % [p[1] for p in pairs])
# The pictures: the frame's JPEG centred on a black 640 x 480 screen.
data = open(os.path.join(disc, "quiet.thp"), "rb").read()
at, size = struct.unpack_from(">I", data, 40)[0], struct.unpack_from(">I", data, 24)[0]
for k, name in enumerate(names):
    jpeg = data[at + 12:at + 12 + struct.unpack_from(">I", data, at + 8)[0]]
    # libjpeg's decoding without smoothing: chroma taken nearest, as the GPU samples it.
    ppm = subprocess.run(["djpeg", "-nosmooth", "-pnm"], input=jpeg, capture_output=True, check=True).stdout
    want = np.asarray(Image.open(io.BytesIO(ppm)).convert("RGB"), dtype=int)
    shot = np.asarray(Image.open(os.path.join(shots, name)).convert("RGB"), dtype=int)
    check(shot.shape == (480, 640, 3), "%s: size %s" % (name, shot.shape))
    x, y = (640 - 64) // 2, (480 - 48) // 2
    diff = np.abs(shot[y:y + 48, x:x + 64] - want)
    check(diff.max() <= 4, "%s: differs from its frame by up to %d" % (name, diff.max()))
    border = shot.copy()
    border[y:y + 48, x:x + 64] = 0
    check(not border.any(), "%s: the screen outside the frame is not black" % name)
    at, size = at + size, struct.unpack_from(">I", data, at)[0]

# A file of another version.
data = bytearray(open(os.path.join(disc, "quiet.thp"), "rb").read())
struct.pack_into(">I", data, 4, 0x00010000)
open(os.path.join(disc, "old.thp"), "wb").write(data)
r, _, _ = play("old.thp")
lines = [l for l in r.stderr.splitlines() if l.startswith("thpplay")]
check(r.returncode == 1 and len(lines) == 1 and "old.thp" in lines[0],
      "old.thp: exit %d, stderr %r" % (r.returncode, r.stderr))

print("RESULT %s" % ("ok" if not failures else "%d failures" % len(failures)))
sys.exit(1 if failures else 0)
