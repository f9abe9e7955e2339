#!/usr/bin/python3
"""alplay's file and stream modes through their real output, on files made by real tools: WAVs
from sox (8-bit unsigned and 16-bit, mono and stereo, 22,050 and 32,000 Hz, one with a "smpl"
chunk, one IMA ADPCM that is not PCM), Oggs from oggenc with oggdec's decoding as the reference,
.dsp files from make_dsp.py.

checkAlplayFiles.py ALPLAY MAKE_DSP WORKDIR
"""
import os
import shutil
import struct
import subprocess
import sys
import wave

import numpy as np

failures = []
passed = [0]


def check(ok, what):
    if ok:
        passed[0] += 1
    else:
        failures.append(what)
        print("FAIL: " + what)


def run(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True, cwd=WORK)
    if r.returncode != 0:
        raise SystemExit("%s failed: %s" % (" ".join(cmd), r.stderr.strip()))


def sox(name, *args):
    run(["sox", "-n"] + list(args[:-1]) + [os.path.join(WORK, name)] + args[-1].split())


def read_out(path):
    with wave.open(path, "rb") as w:
        assert w.getframerate() == 32000 and w.getnchannels() == 2
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int64)
        return data.reshape(-1, 2)


def wav_samples(path):
    """The file's samples as the device plays them: int, one column per channel."""
    with wave.open(path, "rb") as w:
        raw = w.readframes(w.getnframes())
        ch, width = w.getnchannels(), w.getsampwidth()
    if width == 1:
        x = (np.frombuffer(raw, dtype=np.uint8).astype(np.int64) - 128) << 8
    else:
        x = np.frombuffer(raw, dtype="<i2").astype(np.int64)
    return x.reshape(-1, ch)


def oggdec(name):
    raw = os.path.join(WORK, name + ".raw")
    run(["oggdec", "-Q", "-R", "-e", "1", "-b", "16", "-s", "1", "-o", raw,
         os.path.join(WORK, name)])
    return np.fromfile(raw, dtype=">i2").astype(np.int64)


def alplay(name, *args, folder=None, status=0):
    out = os.path.join(WORK, name + ".out.wav")
    src = os.path.join(folder or WORK, name)
    r = subprocess.run([ALPLAY] + list(args) + [src, out], capture_output=True, text=True)
    check(r.returncode == status,
          "alplay %s %s: status %d (got %d: %s)" % (" ".join(args), name, status, r.returncode,
                                                    r.stderr.strip().split("\n")[-1]))
    if r.returncode != 0:
        return None, r
    return read_out(out), r


def as_stereo(x):
    return x if x.shape[1] == 2 else np.repeat(x, 2, axis=1)


def exact(name, out, ref, what):
    n = len(ref)
    check(out is not None and len(out) >= n and np.array_equal(out[:n], ref),
          "%s: %s comes out bit-exact" % (name, what))
    check(out is not None and not out[n:].any(), "%s: silence after the sound" % name)


def add_smpl(src, dst):
    """The sox file with a 60-byte "smpl" chunk (loop points) and an odd-sized unknown chunk in
    front of its "data" chunk."""
    data = open(src, "rb").read()
    at = data.index(b"data")
    smpl = b"smpl" + struct.pack("<I", 60) + struct.pack("<9I", 0, 0, 31250, 60, 0, 0, 0, 1, 0)
    smpl += struct.pack("<6I", 0, 0, 100, 900, 0, 0)
    junk = b"junk" + struct.pack("<I", 3) + b"xyz\0"
    body = data[12:at] + smpl + junk + data[at:]
    open(dst, "wb").write(b"RIFF" + struct.pack("<I", len(body) + 4) + b"WAVE" + body)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)

    # WAVE files, one buffer each, through find and the asynchronous read.
    sox("m8.wav", "-r", "32000", "-c", "1", "-b", "8", "-e", "unsigned-integer",
        "synth 0.4 sine 440 gain -2")
    sox("s8.wav", "-r", "32000", "-c", "2", "-b", "8", "-e", "unsigned-integer",
        "synth 0.4 sine 300 sine 700 gain -2")
    sox("m16.wav", "-r", "32000", "-c", "1", "-b", "16", "synth 0.4 pinknoise gain -4")
    sox("s16.wav", "-r", "32000", "-c", "2", "-b", "16", "synth 0.4 sine 200 pinknoise gain -4")
    for name in ("m8.wav", "s8.wav", "m16.wav", "s16.wav"):
        out, _ = alplay(name)
        exact(name, out, as_stereo(wav_samples(os.path.join(WORK, name))), "every sample")
    add_smpl(os.path.join(WORK, "m16.wav"), os.path.join(WORK, "loops.wav"))
    out, _ = alplay("loops.wav")
    exact("loops.wav", out, as_stereo(wav_samples(os.path.join(WORK, "m16.wav"))),
          "the data after a \"smpl\" chunk, played once")

    # 22,050 Hz: converted to the DSP's rate, so as long as 32,000 / 22,050 times the file.
    sox("m22.wav", "-r", "22050", "-c", "1", "-b", "16", "synth 0.5 sine 500 gain -3")
    sox("s22.wav", "-r", "22050", "-c", "2", "-b", "8", "-e", "unsigned-integer",
        "synth 0.5 sine 500 sine 800 gain -3")
    for name in ("m22.wav", "s22.wav"):
        out, _ = alplay(name)
        n = len(wav_samples(os.path.join(WORK, name)))
        heard = np.nonzero(np.abs(out).max(axis=1) > 0)[0] if out is not None else []
        check(len(heard) and abs(heard[-1] + 1 - n * 32000 / 22050) < 8,
              "%s: plays %d samples at 22,050 Hz as about %d at 32 kHz" %
              (name, n, n * 32000 // 22050))

    # Not PCM: no buffer, one line and status 1.
    sox("ima.wav", "-r", "32000", "-c", "1", "-e", "ima-adpcm", "synth 0.2 sine 440")
    _, r = alplay("ima.wav", status=1)
    check(r.stderr.strip().endswith("not a sound the device can play"),
          "ima.wav is refused as not PCM (%s)" % r.stderr.strip().split("\n")[-1])

    # Ogg Vorbis, decoded whole: exactly what oggdec decodes.
    sox("tone.wav", "-r", "32000", "-c", "1", "-b", "16", "synth 1.5 sine 300-2000 gain -3")
    run(["oggenc", "-Q", "-q", "3", "-o", "tune.ogg", "tone.wav"])
    ref = oggdec("tune.ogg")
    out, _ = alplay("tune.ogg")
    exact("tune.ogg", out, np.repeat(ref[:, None], 2, axis=1), "oggdec's decoding")

    # .dsp: what make_dsp.py decodes.
    run([PYTHON, MAKE_DSP, "encode", "m16.wav", "tone.dsp"])
    run([PYTHON, MAKE_DSP, "decode", "tone.dsp", "tone.dec.wav"])
    out, _ = alplay("tone.dsp")
    exact("tone.dsp", out, as_stereo(wav_samples(os.path.join(WORK, "tone.dec.wav"))),
          "make_dsp.py's decoding")

    # Preference: boom.wav plays boom.dsp when boom.dsp, boom.ogg and boom.wav all exist.
    boom = os.path.join(WORK, "boom")
    os.makedirs(boom)
    sox("boom/b.wav", "-r", "32000", "-c", "1", "-b", "16", "synth 0.3 sine 1000 gain -3")
    run([PYTHON, MAKE_DSP, "encode", "boom/b.wav", "boom/boom.dsp"])
    run([PYTHON, MAKE_DSP, "decode", "boom/boom.dsp", "boom.dec.wav"])
    os.remove(os.path.join(boom, "b.wav"))
    shutil.copy(os.path.join(WORK, "tune.ogg"), os.path.join(boom, "boom.ogg"))
    shutil.copy(os.path.join(WORK, "s16.wav"), os.path.join(boom, "boom.wav"))
    for name in ("boom.wav", "boom.ogg"):
        out, _ = alplay(name, folder=boom)
        exact(name, out, as_stereo(wav_samples(os.path.join(WORK, "boom.dec.wav"))),
              "boom.dsp (the .dsp wins)")
    alplay("gone.wav", status=1)

    # Streams: 10 s, 20 buffers' worth, so the ring is refilled; exact over the whole length,
    # and ended by the stream itself.
    sox("long.wav", "-r", "32000", "-c", "1", "-b", "16", "synth 10 sine 100-3000 gain -6")
    run(["oggenc", "-Q", "-q", "2", "-o", "long.ogg", "long.wav"])
    ref = oggdec("long.ogg")
    out, r = alplay("long.ogg", "--stream")
    exact("--stream long.ogg", out, np.repeat(ref[:, None], 2, axis=1),
          "oggdec's decoding over all 10 s")
    check(r.stdout.startswith("finished after 10."), "--stream long.ogg finishes by itself (%s)" %
          r.stdout.strip())
    out, r = alplay("long.wav", "--stream")
    exact("--stream long.wav", out, as_stereo(wav_samples(os.path.join(WORK, "long.wav"))),
          "every sample over all 10 s")
    check(r.stdout.startswith("finished after 10."), "--stream long.wav finishes by itself (%s)" %
          r.stdout.strip())
    out, r = alplay("long.ogg", "--stream", "--loop", "--seconds", "12")
    n = len(ref)
    again = np.concatenate([ref, ref])[:len(out)] if out is not None else None
    check(out is not None and len(out) >= 12 * 32000 and
          np.array_equal(out[:12 * 32000, 0], again[:12 * 32000]),
          "--stream --loop long.ogg starts again at once after %d samples" % n)
    check(r.stdout.startswith("stopped after 12."), "a looping stream never finishes (%s)" %
          r.stdout.strip())

    # 44,100 Hz stereo: converted, so compared by loudness per 100 ms window.
    sox("wide.wav", "-r", "44100", "-c", "2", "-b", "16",
        "synth 8 sine 200-1200 sine 600 tremolo 2 60 gain -6")
    run(["oggenc", "-Q", "-o", "wide.ogg", "wide.wav"])
    ref = oggdec("wide.ogg").reshape(-1, 2)
    out, r = alplay("wide.ogg", "--stream")
    worst = 0.0
    windows = int(len(ref) / 4410)
    for w in range(windows):
        a = ref[w * 4410:(w + 1) * 4410].astype(np.float64)
        b = out[w * 3200:(w + 1) * 3200].astype(np.float64)
        for c in range(2):
            ra, rb = np.sqrt(np.mean(a[:, c] ** 2)), np.sqrt(np.mean(b[:, c] ** 2))
            worst = max(worst, abs(20 * np.log10((rb + 1e-9) / (ra + 1e-9))))
    check(windows >= 79 and worst < 0.5,
          "--stream wide.ogg (44.1 kHz stereo) keeps oggdec's loudness within 0.5 dB in all "
          "%d windows of 100 ms (worst %.3f dB)" % (windows, worst))

    # Files a stream refuses: the WAVE stream takes only the fixed 44-byte layout.
    alplay("loops.wav", "--stream", status=1)
    alplay("ima.wav", "--stream", status=1)
    shutil.copy(os.path.join(WORK, "m16.wav"), os.path.join(WORK, "song.mp3"))
    alplay("song.mp3", "--stream", status=1)

    print("%d passed, %d failed" % (passed[0], len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    ALPLAY, MAKE_DSP, WORK = [os.path.abspath(a) for a in sys.argv[1:4]]
    PYTHON = sys.executable
    sys.exit(main())
