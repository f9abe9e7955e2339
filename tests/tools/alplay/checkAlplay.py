#!/usr/bin/python3
"""alplay through its real output file: each format at 32 kHz sample for sample on its sides,
inverse-distance volume exactly, a queue of pieces and a loop without a gap, a remote-routed
source silent on the television, ADPCM as make_dsp.py decodes it, and bad arguments refused.

checkAlplay.py ALPLAY MAKE_DSP WORKDIR
"""
import os
import subprocess
import sys
import wave

import numpy as np

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def read_wav(path):
    with wave.open(path, "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int64)
        return w.getframerate(), w.getnchannels(), data.reshape(-1, w.getnchannels())


def played(name, raw, *args):
    src = os.path.join(WORK, name + ".raw")
    out = os.path.join(WORK, name + ".wav")
    with open(src, "wb") as f:
        f.write(raw)
    r = subprocess.run([ALPLAY] + list(args) + [src, out], capture_output=True, text=True)
    check(r.returncode == 0, "%s plays (status %d: %s)" % (name, r.returncode, r.stderr.strip()))
    rate, ch, data = read_wav(out)
    check(rate == 32000 and ch == 2, "%s: 32 kHz stereo output" % name)
    return data


def main():
    os.makedirs(WORK, exist_ok=True)
    rng = np.random.RandomState(11)
    n = 6000
    x = rng.randint(-32768, 32768, n).astype(np.int64)
    be = x.astype(">i2").tobytes()

    # mono16 at 32 kHz: bit-exact on both channels, then silence.
    out = played("mono16", be, "--format", "mono16", "--rate", "32000")
    check(np.array_equal(out[:n, 0], x) and np.array_equal(out[:n, 1], x),
          "mono16 at 32 kHz comes out bit-exact on both channels")
    check(not out[n:].any(), "mono16: silence after the data")
    check(n < len(out) <= n + 2 * 768 + 3 * 96,
          "mono16: stops within a ring of silence after the data (%d samples)" % len(out))

    # stereo16: left on the left only, right on the right only.
    r = rng.randint(-32768, 32768, n).astype(np.int64)
    inter = np.stack([x, r], axis=1).reshape(-1).astype(">i2").tobytes()
    out = played("stereo16", inter, "--format", "stereo16")
    check(np.array_equal(out[:n, 0], x), "stereo16: the left channel on the left")
    check(np.array_equal(out[:n, 1], r), "stereo16: the right channel on the right")

    # 8-bit: unsigned bytes, played as signed samples shifted up by 8.
    b = rng.randint(0, 256, 3000).astype(np.int64)
    out = played("mono8", b.astype(np.uint8).tobytes(), "--format", "mono8")
    check(np.array_equal(out[:3000, 0], (b - 128) * 256), "mono8 plays as (b - 128) << 8")
    out = played("stereo8", np.stack([b, 255 - b], axis=1).reshape(-1).astype(np.uint8).tobytes(),
                 "--format", "stereo8")
    check(np.array_equal(out[:3000, 0], (b - 128) * 256) and
          np.array_equal(out[:3000, 1], (127 - b) * 256), "stereo8: each side its own channel")

    # --distance 11: 32768 / 11 = 2978 on both sides.
    out = played("distance", be, "--distance", "11")
    want = (x * 2978) >> 15
    check(np.array_equal(out[:n, 0], want) and np.array_equal(out[:n, 1], want),
          "--distance 11 gives (s x 2978) >> 15 on both sides")

    # --queue 8: the pieces back to back, exactly.
    out = played("queue", be, "--queue", "8")
    check(np.array_equal(out[:n, 0], x) and not out[n:].any(),
          "--queue 8 plays the eight pieces back to back exactly")

    # --loop: the data again and again without a gap, for the seconds asked.
    short = x[:1000]
    out = played("loop", short.astype(">i2").tobytes(), "--loop", "--seconds", "0.5")
    reps = np.tile(short, len(out) // len(short) + 1)
    check(len(out) >= 16000, "--loop plays the half second (%d samples)" % len(out))
    check(np.array_equal(out[:16000, 0], reps[:16000]), "--loop repeats without a gap")
    bad = subprocess.run([ALPLAY, "--loop", os.path.join(WORK, "loop.raw"), "x.wav"],
                         capture_output=True, text=True)
    check(bad.returncode == 1, "--loop without --seconds is refused")

    # --remote 2: nothing on the television.
    out = played("remote", be, "--remote", "2")
    check(len(out) >= n and not out.any(), "--remote 2: the television output is silent")

    # adpcm: a .dsp file's data after its header plays as make_dsp.py decodes it.
    t = np.arange(7000)
    tone = np.round(9000 * np.sin(2 * np.pi * 440 * t / 32000) +
                    200 * rng.randn(len(t))).astype(np.int64)
    src = os.path.join(WORK, "tone.wav")
    with wave.open(src, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(32000)
        w.writeframes(tone.astype("<i2").tobytes())
    dsp = os.path.join(WORK, "tone.dsp")
    dec = os.path.join(WORK, "tone.dec.wav")
    for cmd in (["encode", src, dsp], ["decode", dsp, dec]):
        p = subprocess.run([PYTHON, MAKE_DSP] + cmd, capture_output=True, text=True)
        check(p.returncode == 0, "make_dsp.py %s: %s" % (cmd[0], p.stderr.strip()))
    _, _, ref = read_wav(dec)
    ref = ref[:, 0]
    out = played("adpcm", open(dsp, "rb").read()[32:], "--format", "adpcm")
    check(np.array_equal(out[:len(ref), 0], ref) and np.array_equal(out[:len(ref), 1], ref),
          "adpcm plays exactly as make_dsp.py decodes it")
    check(not out[len(ref):].any(), "adpcm: silence after the block")

    # Bad arguments: one line and status 1.
    raw = os.path.join(WORK, "mono16.raw")
    for args in (["--format", "mono12", raw, "o.wav"], ["--rate", "0", raw, "o.wav"],
                 ["--gain", "x", raw, "o.wav"], ["--remote", "4", raw, "o.wav"],
                 ["--queue", "0", raw, "o.wav"], ["--bogus", raw, "o.wav"], [raw],
                 ["--rate"], ["--format", "stereo16", "--distance", "2", raw, "o.wav"],
                 [os.path.join(WORK, "missing.raw"), "o.wav"]):
        p = subprocess.run([ALPLAY] + args, capture_output=True, text=True, cwd=WORK)
        lines = p.stderr.strip().split("\n")
        check(p.returncode == 1 and len(lines) == 1 and lines[0].startswith("alplay: "),
              "%s: one line and status 1 (got %d: %r)" % (" ".join(args), p.returncode, p.stderr))

    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    ALPLAY, MAKE_DSP, WORK = [os.path.abspath(a) for a in sys.argv[1:4]]
    PYTHON = sys.executable
    sys.exit(main())
