#!/usr/bin/python3
"""axplay through its real output file: PCM16 at 32 kHz sample for sample, the volume's exact
product, a .dsp as make_dsp.py decodes it (and near its source), a resampled sine's SINAD, the
length (until the voice stops plus two frames, in whole frames) and bad files refused.

checkAxplay.py AXPLAY MAKE_DSP WORKDIR
"""
import os
import struct
import subprocess
import sys
import wave

import numpy as np

FRAME = 96
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def write_wav(path, rate, samples, width=2):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(width)
        w.setframerate(rate)
        if width == 2:
            w.writeframes(np.asarray(samples, dtype="<i2").tobytes())
        else:
            w.writeframes(np.asarray(samples, dtype=np.uint8).tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int64)
        return w.getframerate(), w.getnchannels(), data.reshape(-1, w.getnchannels())


def axplay(*args):
    return subprocess.run([AXPLAY] + list(args), capture_output=True, text=True)


def played(src, out, *extra):
    r = axplay(src, out, *extra)
    check(r.returncode == 0, "%s plays (status %d: %s)" % (src, r.returncode, r.stderr.strip()))
    rate, ch, data = read_wav(out)
    check(rate == 32000 and ch == 2, "%s: 32 kHz stereo output" % out)
    return data


def sine_fit_sinad(y, f, rate):
    """SINAD in dB after a 4-parameter sine fit (amplitude terms, offset, frequency refined)."""
    t = np.arange(len(y)) / rate
    w = 2 * np.pi * f
    for _ in range(8):
        a = np.stack([np.cos(w * t), np.sin(w * t), np.ones_like(t)], axis=1)
        c, *_ = np.linalg.lstsq(a, y, rcond=None)
        amp_t = -c[0] * t * np.sin(w * t) + c[1] * t * np.cos(w * t)
        a4 = np.concatenate([a, amp_t[:, None]], axis=1)
        c4, *_ = np.linalg.lstsq(a4, y, rcond=None)
        w += c4[3]
    a = np.stack([np.cos(w * t), np.sin(w * t), np.ones_like(t)], axis=1)
    c, *_ = np.linalg.lstsq(a, y, rcond=None)
    fit = a @ c
    resid = y - fit
    signal = fit - c[2]
    return 10 * np.log10((signal ** 2).sum() / (resid ** 2).sum())


def main():
    os.makedirs(WORK, exist_ok=True)
    rng = np.random.RandomState(7)

    # PCM16 at 32 kHz: sample for sample on both channels, then silence to the frame's end + 2.
    n = 5000
    x = np.clip(rng.randint(-32768, 32768, n), -32768, 32767)
    src = os.path.join(WORK, "pcm16.wav")
    write_wav(src, 32000, x)
    out = played(src, os.path.join(WORK, "pcm16.out.wav"))
    check(np.array_equal(out[:n, 0], x) and np.array_equal(out[:n, 1], x),
          "PCM16 at 32 kHz comes out sample for sample")
    check(not out[n:].any(), "silence after the data")
    frames = -(-(n + 1) // FRAME)  # the frame in which the voice meets its end stops it
    check(len(out) == (frames + 2) * FRAME,
          "length: %d samples, expected %d (frames to the stop plus two)" % (len(out), (frames + 2) * FRAME))

    # --volume 16384: exactly (s x 16384) >> 15.
    out = played(src, os.path.join(WORK, "half.out.wav"), "--volume", "16384")
    check(np.array_equal(out[:n, 0], (x * 16384) >> 15), "--volume 16384 gives (s x 16384) >> 15")

    # PCM8: the unsigned bytes, signed and shifted up by 8.
    b = rng.randint(0, 256, 700)
    src8 = os.path.join(WORK, "pcm8.wav")
    write_wav(src8, 32000, b, width=1)
    out = played(src8, os.path.join(WORK, "pcm8.out.wav"))
    check(np.array_equal(out[:700, 0], (b.astype(np.int64) - 128) * 256), "PCM8 plays as s8 << 8")

    # A .dsp plays exactly as make_dsp.py decodes it, and near its source.
    t = np.arange(8000)
    tone = np.round(9000 * np.sin(2 * np.pi * 523.25 * t / 32000) +
                    4000 * np.sin(2 * np.pi * 1733 * t / 32000 + 0.3) +
                    300 * rng.randn(len(t))).astype(np.int64)
    srcd = os.path.join(WORK, "tone.wav")
    write_wav(srcd, 32000, tone)
    dsp = os.path.join(WORK, "tone.dsp")
    r = subprocess.run([PYTHON, MAKE_DSP, "encode", srcd, dsp], capture_output=True, text=True)
    check(r.returncode == 0, "make_dsp.py encode: " + r.stderr.strip())
    dec = os.path.join(WORK, "tone.dec.wav")
    r = subprocess.run([PYTHON, MAKE_DSP, "decode", dsp, dec], capture_output=True, text=True)
    check(r.returncode == 0, "make_dsp.py decode: " + r.stderr.strip())
    _, _, ref = read_wav(dec)
    ref = ref[:, 0]
    out = played(dsp, os.path.join(WORK, "tone.out.wav"))
    check(np.array_equal(out[:len(ref), 0], ref) and np.array_equal(out[:len(ref), 1], ref),
          ".dsp plays exactly as make_dsp.py decode gives it")
    err = ref - tone
    snr = 10 * np.log10((tone.astype(float) ** 2).sum() / (err.astype(float) ** 2).sum())
    print("dsp SNR against the source: %.1f dB" % snr)
    check(snr >= 30, ".dsp SNR %.1f dB >= 30 dB" % snr)

    # make_dsp.py on stereo with a loop: two blocks of one size, the header fields, both channels
    # decoded near their sources.
    st = np.stack([tone[:3000], np.round(0.5 * tone[1000:4000]).astype(np.int64)], axis=1)
    srcst = os.path.join(WORK, "stereo_src.wav")
    with wave.open(srcst, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(st.astype("<i2").tobytes())
    dspst = os.path.join(WORK, "stereo.dsp")
    r = subprocess.run([PYTHON, MAKE_DSP, "encode", srcst, dspst, "--loop", "100", "2999"],
                       capture_output=True, text=True)
    check(r.returncode == 0, "make_dsp.py encode stereo: " + r.stderr.strip())
    raw = open(dspst, "rb").read()
    n, block, rate, ch, loop, ls, le = struct.unpack_from(">IIIHHII", raw, 0)
    frames = -(-3000 // 14)
    check((n, block, rate, ch, loop, ls, le) == (3000, 64 + 8 * frames, 44100, 2, 1, 100, 2999)
          and len(raw) == 32 + 2 * block, "stereo .dsp header: %r" % ((n, block, rate, ch, loop, ls, le),))
    decst = os.path.join(WORK, "stereo.dec.wav")
    subprocess.run([PYTHON, MAKE_DSP, "decode", dspst, decst], check=True)
    rate, chans, back = read_wav(decst)
    for c in range(2):
        e = (back[:, c] - st[:, c]).astype(float)
        snr_c = 10 * np.log10((st[:, c].astype(float) ** 2).sum() / (e ** 2).sum())
        check(rate == 44100 and chans == 2 and snr_c >= 30, "stereo channel %d: SNR %.1f dB" % (c, snr_c))
    r = subprocess.run([PYTHON, MAKE_DSP, "dump", dspst], capture_output=True, text=True)
    check(r.returncode == 0 and "channels 2" in r.stdout and "loop 1 (100 to 2999)" in r.stdout,
          "make_dsp.py dump: %r" % r.stdout[:200])
    r = subprocess.run([PYTHON, MAKE_DSP, "decode", os.path.join(WORK, "nothing.dsp"), decst],
                       capture_output=True, text=True)
    check(r.returncode == 1 and r.stderr.startswith("make_dsp.py: "), "make_dsp.py refuses a missing file")

    # A 440 Hz sine at 22,050 Hz, amplitude 0.5, played at 32 kHz: SINAD >= 62 dB.
    m = 22050
    s = np.round(16383.5 * np.sin(2 * np.pi * 440 * np.arange(m) / 22050)).astype(np.int64)
    srcs = os.path.join(WORK, "sine22k.wav")
    write_wav(srcs, 22050, s)
    out = played(srcs, os.path.join(WORK, "sine22k.out.wav"))
    y = out[100:30000, 0].astype(float)
    sinad = sine_fit_sinad(y, 440.0, 32000.0)
    print("SINAD of the resampled sine: %.1f dB" % sinad)
    check(sinad >= 62, "SINAD %.1f dB >= 62 dB" % sinad)

    # Bad files: one line, status 1.
    bad = {"missing.wav": None, "text.wav": b"hello", "stereo.wav": None, "short.dsp": b"\0" * 40,
           "lying.dsp": b"\x00\x10\x00\x00" + b"\x00\x01\x00\x00" + b"\x00\x00\x7d\x00\x00\x01" + b"\0" * 100}
    with wave.open(os.path.join(WORK, "stereo.wav"), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(32000)
        w.writeframes(b"\0" * 400)
    for name, data in bad.items():
        path = os.path.join(WORK, name)
        if data is not None:
            open(path, "wb").write(data)
        r = axplay(path, os.path.join(WORK, "bad.out.wav"))
        lines = r.stderr.strip().splitlines()
        check(r.returncode == 1 and len(lines) == 1 and lines[0].startswith("axplay: "),
              "%s refused with one line and status 1 (status %d, %r)" % (name, r.returncode, r.stderr))
    r = axplay(src)
    check(r.returncode == 2, "a bad command line gives status 2")

    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    AXPLAY, MAKE_DSP, WORK = sys.argv[1:4]
    PYTHON = sys.executable
    sys.exit(main())
