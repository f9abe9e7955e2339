"""One headless run of the real program for the lighting frame checkers.

The run's case name is written to WORKDIR/case.cs as $case, the program runs on WORKDIR as its
disc for 120 frames of 640 x 480 (ntsc-progressive) on the virtual clock, and its last frame is
saved as WORKDIR/CASE.png.
"""
import os
import subprocess

from PIL import Image


def run(program, work, case):
    """The frame (RGB) and None, or None and a failure naming the case with the log's end."""
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write('$case = "%s";\n' % case)
    shot = os.path.join(work, case + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES="120",
               KALVO_TV="ntsc-progressive", KALVO_DISC=work, KALVO_SCREENSHOT=shot)
    env.pop("KALVO_INPUT", None)
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
    if r.returncode != 0 or not os.path.exists(shot):
        lines = r.stdout.splitlines() + r.stderr.splitlines()
        return None, "%s: run failed, status %d:\n%s" % (case, r.returncode, "\n".join(lines[-20:]))
    return Image.open(shot).convert("RGB"), None
