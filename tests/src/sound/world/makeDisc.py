#!/usr/bin/env python3
"""Makes the discs of the emitter run.

    makeDisc.py OUT

OUT/tone.wav  0.5 s of 16-bit mono at 32 kHz, a decaying 440 Hz tone whose first sample is large
              (so the start of each play is found exactly in the recording);
OUT/loop/, OUT/gap/  discs whose main.cs is emitterRun.cs for that case, beside tone.wav.
"""
import os
import runpy
import shutil
import sys


def sound_run_names(name):
    """The names a script of the sound-run test beside this folder defines (its tone and WAV
    writer), run as a module that is not the main one."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "run", name + ".py")
    return runpy.run_path(path, run_name="sound_run_" + name)


run = sound_run_names("makeDisc")
tone, wav = run["tone"], run["wav"]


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
