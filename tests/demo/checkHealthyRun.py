#!/usr/bin/env python3
"""A healthy run of the demo disc is quiet: the real program on the disc, headless on the virtual
clock, with the console's log on standard error (KALVO_CONSOLE=stderr), driven through every
screen by healthy_run.input (the first screen's clicks, the list screen, the intro movie, the 3D
world and its lamp, the shape viewer, the home-button menu, the playable order to its saved score)
until the script presses power. It must end with status 0, show that it reached the screens
(the lines their scripts and the engine print there) and print no "** ERROR" and no "** WARNING"
line: every such line names a fault, and a run without one has none to report.

    checkHealthyRun.py PROGRAM DISC WORKDIR INPUT
"""
import os
import re
import shutil
import subprocess
import sys

# Lines that show the run went where the input script sends it.
REACHED = [
    (r"^World: the lamp fires \(1\)$", "the 3D world, its lamp fired"),
    (r"^Successfully saved mission lighting file: 'world/world\.ml'$",
     "the 3D world relit, its lighting cache saved to flash"),
    (r"^Volume is [0-9]+$", "the home-button menu, closed again"),
    (r"^\[Kalvo\] Loaded 'kalvo\.game/movies/intro\.srt' subtitle$", "the intro movie"),
    (r"^Order: [0-9.]+% painted$", "the playable order, its score saved"),
]
FAULT = re.compile(r"^\*\* (ERROR|WARNING) - ")


def main():
    program, disc, work, script = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_CONSOLE="stderr",
               KALVO_DISC=disc, KALVO_NAND=os.path.join(work, "nand"), KALVO_INPUT=script)
    run = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=500)
    output = run.stdout.decode("utf-8", "replace")
    with open(os.path.join(work, "run.log"), "w") as f:
        f.write(output)
    lines = output.splitlines()
    failures = []
    if run.returncode != 0:
        failures.append("expected exit status 0, got %d" % run.returncode)
    for pattern, what in REACHED:
        if not any(re.search(pattern, line) for line in lines):
            failures.append("never reached %s: no line matching %s" % (what, pattern))
    faults = [line for line in lines if FAULT.match(line)]
    for line in faults:
        failures.append("a healthy run printed: %s" % line)
    if failures:
        print("\n".join(failures))
        print("(the whole output is in %s)" % os.path.join(work, "run.log"))
        return 1
    print("healthy run: every screen reached, no error or warning")
    return 0


if __name__ == "__main__":
    sys.exit(main())
