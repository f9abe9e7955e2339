#!/usr/bin/python3
"""The sound layer end to end through the real program.

  checkSoundRun.py PROGRAM DISCS WORKDIR

Runs the program headless on the virtual clock with KALVO_AUDIO_WAV on the discs of makeDisc.py:
  wav     the recording holds tone.wav exactly on both channels, then (s x 16384) >> 15 after the
          channel volume 0.5, then (s x 2978) >> 15 for the 3D play 11 units from the listener
          (the device's inverse-distance gain 1 / 11 as a 15-bit factor), silence between; and
          the RESULT line of the script's answers;
  ogg     the first play is tone.ogg exactly as oggdec decodes it;
  remote  a 2D description for the remote's speaker leaves the television output silent: the
          first sound there is the 3D play, whose description does not ask for the remote.
"""
import os
import re
import shutil
import struct
import subprocess
import sys

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def run(disc, label):
    path = os.path.join(WORK, label + ".wav")
    env = dict(os.environ, KALVO_DISC=disc, KALVO_VIDEO="headless", KALVO_CLOCK="virtual",
               KALVO_FRAMES="300", KALVO_CONSOLE="stderr", KALVO_AUDIO_WAV=path,
               KALVO_NAND=os.path.join(WORK, "nand-" + label))
    env.pop("KALVO_INPUT", None)
    r = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, "%s: status 0 (got %d): %s" % (label, r.returncode, r.stderr[-400:]))
    data = open(path, "rb").read()[44:]
    pairs = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 4 * 4])
    return pairs[0::2], pairs[1::2], r.stderr


def samples_of(path):
    data = open(path, "rb").read()
    at = data.find(b"data") + 8
    body = data[at:]
    return list(struct.unpack("<%dh" % (len(body) // 2), body[:len(body) // 2 * 2]))


def first_sound(left, right, start):
    return next((i for i in range(start, len(left)) if left[i] or right[i]), None)


def holds(left, right, at, expected, label):
    n = len(expected)
    ok = at is not None and list(left[at:at + n]) == expected and list(right[at:at + n]) == expected
    check(ok, "%s: the recording holds the sound exactly on both channels (at %s)" % (label, at))
    return at + n if at is not None else len(left)


def main():
    tone = samples_of(os.path.join(DISCS, "tone.wav"))
    left, right, log = run(os.path.join(DISCS, "wav"), "wav")
    pos = 0
    for gain, label in [(32768, "2D"), (16384, "channel volume 0.5"), (2978, "3D at 11 units")]:
        at = first_sound(left, right, pos)
        pos = holds(left, right, at, [(s * gain) >> 15 for s in tone], label)
    check(first_sound(left, right, pos) is None, "silence after the three plays")
    m = re.search(r"^RESULT (.*)$", log, re.M)
    expected = ("waveLen=500 loopGain=0.914062 ch32=0 ch31=1 1 playing=0 unknown=0 "
                "version=1.1 (wiigl version 0.1)")
    check(m is not None and m.group(1) == expected,
          "the RESULT line (got %r)" % (m.group(1) if m else None))
    check("alxSetChannelVolume: channel '32' out of range [0, 32]" in log,
          "the channel 32 message")

    decoded = os.path.join(WORK, "oggdec.wav")
    subprocess.run(["oggdec", "-Q", "-o", decoded, os.path.join(DISCS, "tone.ogg")], check=True)
    ogg = samples_of(decoded)
    lead = next(i for i, s in enumerate(ogg) if s)
    left, right, _ = run(os.path.join(DISCS, "ogg"), "ogg")
    at = first_sound(left, right, 0)
    holds(left, right, at - lead if at is not None else None, ogg, "ogg as oggdec decodes it")

    # Both 2D plays go to the remote's speaker: the first sound on the television is the 3D one.
    left, right, _ = run(os.path.join(DISCS, "remote"), "remote")
    at = holds(left, right, first_sound(left, right, 0), [(s * 2978) >> 15 for s in tone],
               "remote: the 2D plays leave the television silent, the 3D play")
    check(first_sound(left, right, at) is None, "remote: nothing after the 3D play")

    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    PROGRAM, DISCS, WORK = sys.argv[1:4]
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    sys.exit(main())
