#!/usr/bin/python3
"""The demo disc's button click, timed against the press.

  checkDemoClick.py PROGRAM DISC INPUT WORKDIR

PROGRAM is the shipped program with the sound layer's test tap (clickRunMain.cpp), run headless on
the virtual clock with KALVO_AUDIO_WAV, once with the input script INPUT (a press of "Blue") and
once with the same script without its presses and releases. The idle run creates no click (the
demo's tune plays in both); the pressed run creates the click once; the two recordings are equal
until the click, which starts at or after the sample at which it was created and within 300 ms of it.
"""
import os
import re
import shutil
import subprocess
import sys

failures = []
RATE = 32000


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def run(script, label):
    path = os.path.join(WORK, label + ".wav")
    env = dict(os.environ, KALVO_DISC=DISC, KALVO_VIDEO="headless", KALVO_CLOCK="virtual",
               KALVO_FRAMES="90", KALVO_INPUT=script, KALVO_AUDIO_WAV=path,
               KALVO_NAND=os.path.join(WORK, "nand-" + label))
    r = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, "%s: status 0 (got %d): %s" % (label, r.returncode, r.stderr[-400:]))
    created = [int(m.group(1)) for m in re.finditer(r"^sound created: DemoClickSound at sample (\d+)$",
                                                    r.stdout, re.M)]
    return open(path, "rb").read()[44:], created


def main():
    idle_script = os.path.join(WORK, "idle.input")
    with open(INPUT) as src, open(idle_script, "w") as dst:
        dst.writelines(l for l in src if not re.search(r"\b(press|release)\b", l))
    pressed, created = run(INPUT, "pressed")
    idle, idle_created = run(idle_script, "idle")
    check(not idle_created, "idle: no click made")
    check(len(created) == 1, "pressed: the click created once (got %r)" % created)
    n = min(len(pressed), len(idle)) // 4 * 4
    onset = next((i // 4 for i in range(0, n, 4) if pressed[i:i + 4] != idle[i:i + 4]), None)
    check(onset is not None, "pressed: the recordings differ")
    if onset is not None and created:
        delay = (onset - created[0]) * 1000.0 / RATE
        print("click created at sample %d, heard from sample %d: %.1f ms" % (created[0], onset, delay))
        check(0 <= delay < 300, "the click starts within 300 ms after the press (%.1f ms)" % delay)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    PROGRAM, DISC, INPUT, WORK = sys.argv[1:5]
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    sys.exit(main())
