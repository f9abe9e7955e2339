#!/usr/bin/python3
"""Audio emitters end to end through the real program.

  checkEmitterRun.py PROGRAM DISCS WORKDIR

Runs the emitter-run program headless on the virtual clock with KALVO_AUDIO_WAV on the discs of
makeDisc.py, each a server AudioEmitter of tone.wav (2D) ghosted to the local client:
  loop  the default looping emitter: the recording holds tone.wav back to back exactly, at least
        three times; deleting the emitter on the server silences it within 0.3 s;
  gap   gaps 300 and 100 become 300 and 300 on the server; every pause between two plays is
        600 ms within one 125 ms sound update (450 to 750 ms), each play exact.
"""
import importlib.util
import os
import re
import shutil
import struct
import subprocess
import sys

# The WAV reader and the onset search of the sound-run test beside this folder.
_spec = importlib.util.spec_from_file_location(
    "check_sound_run", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "run",
                                    "checkSoundRun.py"))
_sound_run = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_sound_run)
samples_of, first_sound = _sound_run.samples_of, _sound_run.first_sound

RATE = 32000
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def run(case):
    path = os.path.join(WORK, case + ".wav")
    env = dict(os.environ, KALVO_DISC=os.path.join(DISCS, case), KALVO_VIDEO="headless",
               KALVO_CLOCK="virtual", KALVO_FRAMES="400", KALVO_CONSOLE="stderr",
               KALVO_AUDIO_WAV=path, KALVO_NAND=os.path.join(WORK, "nand-" + case))
    env.pop("KALVO_INPUT", None)
    r = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, "%s: status 0 (got %d): %s" % (case, r.returncode, r.stderr[-400:]))
    data = open(path, "rb").read()[44:]
    pairs = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 4 * 4])
    m = re.search(r"^RESULT (.*)$", r.stderr, re.M)
    check(m is not None, "%s: a RESULT line" % case)
    return pairs[0::2], pairs[1::2], (m.group(1) if m else "")


def play_at(left, right, at, tone):
    n = len(tone)
    return list(left[at:at + n]) == tone and list(right[at:at + n]) == tone


def main():
    tone = samples_of(os.path.join(DISCS, "tone.wav"))
    n = len(tone)

    left, right, result = run("loop")
    check("connect=[]" in result, "loop: the local connection (%s)" % result)
    at = first_sound(left, right, 0)
    check(at is not None, "loop: the ghost is heard")
    if at is not None:
        plays = 0
        while play_at(left, right, at + plays * n, tone):
            plays += 1
        print("loop: %d plays back to back from sample %d" % (plays, at))
        check(plays >= 3, "loop: the file repeated back to back at least three times (%d)" % plays)
        m = re.search(r"deletedAt=(\d+)", result)
        check(m is not None, "loop: the deletion's sample")
        if m:
            deleted = int(m.group(1))
            last = max((i for i in range(len(left)) if left[i] or right[i]), default=0)
            print("loop: deleted at sample %d, last sound at sample %d" % (deleted, last))
            check(last < deleted + int(0.3 * RATE),
                  "loop: silent within 0.3 s of the deletion (last sound %.1f ms after it)"
                  % ((last - deleted) * 1000.0 / RATE))

    left, right, result = run("gap")
    check("gaps=300 300" in result, "gap: the server's corrected gaps (%s)" % result)
    starts = []
    pos = 0
    while True:
        at = first_sound(left, right, pos)
        if at is None:
            break
        check(play_at(left, right, at, tone), "gap: play %d exact (at %d)" % (len(starts), at))
        starts.append(at)
        pos = at + n
    pauses = [(b - a - n) * 1000.0 / RATE for a, b in zip(starts, starts[1:])]
    print("gap: %d plays, pauses %s ms" % (len(starts), ", ".join("%.1f" % p for p in pauses)))
    check(len(starts) >= 3, "gap: at least three plays (%d)" % len(starts))
    check(all(450 <= p <= 750 for p in pauses), "gap: every pause 450..750 ms")

    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    PROGRAM, DISCS, WORK = sys.argv[1:4]
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    sys.exit(main())
