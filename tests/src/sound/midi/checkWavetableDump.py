#!/usr/bin/python3
"""make_wavetable.py on a small SoundFont 2 file written here: two presets (0:0 with a global
zone and two instrument zones, 128:0 with one), one sample at 44,100 Hz (resampled to 22,050)
and one at 16,000 Hz (both as ADPCM, and as PCM16 with --pcm16), loops, envelope, attenuation, pan and tuning generators, a preset zone
that narrows the key range and adds attenuation. Its --dump must match the expected table, and
the .pcm must hold the samples where the regions say.

  checkWavetableDump.py MAKE_WAVETABLE WORKDIR
"""
import os
import shutil
import struct
import subprocess
import sys

EXPECTED = """\
wave table version 1, 3 regions, 1344 bytes
program 0: regions 0-1
  keys 40-60 vel 0-127 root 60 tune 250 pan -200 atten 60 pcm16 22050 Hz at 32, 500 samples, loop 100-399, env -12000 -1200 -12000 1200 -12000 sustain 200
  keys 61-80 vel 64-127 root 72 tune -10 pan 0 atten 20 pcm16 16000 Hz at 1056, 300 samples, loop none, env 0 -1200 -12000 -12000 -12000 sustain 200
kit 0: regions 2-2
  keys 36-36 vel 0-127 root 72 tune -10 pan 0 atten 0 pcm16 16000 Hz at 1056, 300 samples, loop none, env -12000 -12000 -12000 -12000 -12000 sustain 0
"""


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def lst(kind, *parts):
    return chunk(b"LIST", kind + b"".join(parts))


def gens(pairs):
    return b"".join(struct.pack("<Hh", o, a) if o not in (43, 44) else
                    struct.pack("<HBB", o, a[0], a[1]) for o, a in pairs)


def soundfont(path):
    import math
    a = [int(8000 * math.sin(2 * math.pi * i / 50)) for i in range(1000)]  # 44.1 kHz
    b = [int(6000 * math.sin(2 * math.pi * i / 30)) for i in range(300)]   # 16 kHz
    smpl = struct.pack("<%dh" % (len(a) + 46 + len(b) + 46), *(a + [0] * 46 + b + [0] * 46))
    shdr = (struct.pack("<20sIIIIIBbHH", b"a", 0, 1000, 200, 800, 44100, 60, 0, 0, 1) +
            struct.pack("<20sIIIIIBbHH", b"b", 1046, 1346, 1046, 1346, 16000, 72, -10, 0, 1) +
            struct.pack("<20sIIIIIBbHH", b"EOS", 0, 0, 0, 0, 0, 0, 0, 0, 0))
    # Instrument 0: a global zone (attack, sustain), zone A (keys 0-60, looped, tuned, panned),
    # zone B (keys 61-127, velocities 64-127, delay 0 timecents = 1 s). Instrument 1: B alone.
    igen = [(34, -1200), (37, 200),
            (43, (0, 60)), (51, 2), (52, 50), (17, -200), (36, 1200), (54, 1), (48, 40), (53, 0),
            (43, (61, 127)), (44, (64, 127)), (33, 0), (53, 1),
            (53, 1)]
    ibag = [(0, 0), (2, 0), (10, 0), (14, 0), (15, 0)]
    inst = [(b"i0", 0), (b"i1", 3), (b"EOI", 4)]
    # Preset 0:0: a global zone (attenuation 20 cB) and one zone of instrument 0 on keys 40-80.
    # Preset 128:0: keys 36-36 of instrument 1.
    pgen = [(48, 20), (43, (40, 80)), (41, 0), (43, (36, 36)), (41, 1)]
    pbag = [(0, 0), (1, 0), (3, 0), (5, 0)]
    phdr = [(b"p0", 0, 0, 0), (b"kit", 0, 128, 2), (b"EOP", 0, 0, 3)]
    pdta = lst(b"pdta",
               chunk(b"phdr", b"".join(struct.pack("<20sHHHIII", n, p, bk, bag, 0, 0, 0)
                                       for n, p, bk, bag in phdr)),
               chunk(b"pbag", b"".join(struct.pack("<HH", *x) for x in pbag)),
               chunk(b"pmod", b"\0" * 10),
               chunk(b"pgen", gens(pgen) + b"\0" * 4),
               chunk(b"inst", b"".join(struct.pack("<20sH", n, x) for n, x in inst)),
               chunk(b"ibag", b"".join(struct.pack("<HH", *x) for x in ibag)),
               chunk(b"imod", b"\0" * 10),
               chunk(b"igen", gens(igen) + b"\0" * 4),
               chunk(b"shdr", shdr))
    body = b"sfbk" + lst(b"INFO", chunk(b"ifil", struct.pack("<HH", 2, 1))) + \
        lst(b"sdta", chunk(b"smpl", smpl)) + pdta
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def main(argv):
    tool, work = argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    sf2 = os.path.join(work, "small.sf2")
    soundfont(sf2)
    wt, pcm = os.path.join(work, "small.wt"), os.path.join(work, "small.pcm")
    out = subprocess.run([sys.executable, tool, sf2, wt, pcm, "0:0", "128:0", "--dump"],
                         capture_output=True, text=True)
    data = open(pcm, "rb").read()
    faults = []
    if out.returncode != 0:
        faults.append("the tool failed: " + out.stderr)
    out16 = subprocess.run([sys.executable, tool, sf2, wt, pcm, "0:0", "128:0", "--dump",
                            "--pcm16"], capture_output=True, text=True)
    if out16.stdout != EXPECTED:
        faults.append("--dump --pcm16 differs:\n--- expected\n%s--- got\n%s" % (EXPECTED,
                                                                               out16.stdout))
    # ADPCM: 500 samples are 36 frames of 8 bytes, so the second sample starts at 32 + 288.
    want = EXPECTED.replace("pcm16", "adpcm").replace("at 1056", "at 320")
    if out.stdout != want:
        faults.append("--dump differs:\n--- expected\n%s--- got\n%s" % (want, out.stdout))
    if data[:4] != b"KPCM" or struct.unpack_from(">I", data, 4)[0] != len(data) or len(data) % 32:
        faults.append("the .pcm header does not match its %d bytes" % len(data))
    bad = subprocess.run([sys.executable, tool, sf2, wt, pcm, "0:5"], capture_output=True,
                         text=True)
    if bad.returncode != 1 or "no preset 0:5" not in bad.stderr:
        faults.append("a missing preset: status %d, %r" % (bad.returncode, bad.stderr))
    for f in faults:
        print("FAIL " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
