#!/usr/bin/env python3
"""The demo mission from the real program headless (480 lines, ntsc-progressive, the virtual
clock, the console's log on standard error), each run on a fresh internal-flash folder, its last
frame compared exactly with a golden frame (Pillow, test-only):

    checkDemoMission.py PROGRAM DISC WORKDIR GOLDENDIR [--write-golden]

Each recorded input beside this file enters the world with PLUS and ends with its own power
press; a run must exit 0, print the "Mission:" lines of its case exactly and in order (the
guide's arrival among them once, wherever it falls) and no "** WARNING" or "** ERROR" line.
"mission_walk" (mission_walk.input): the stick walks the player through the building's entrance
into room 1 and over the trophy; the last frame, from outside the entrance, shows the player in
room 1 and the trophy gone. A second run gives the same frame, byte for byte, and a third, cut by
KALVO_FRAMES at the script's power frame, exits 0 with the same lines.
"mission_dpad" (mission_dpad.input): the same route on the D-pad, without Nunchuk.
"mission_drive" (mission_drive.input): the player walks to the buggy, mounts it with ONE, drives
it for 4 s and gets out with Z; the buggy's distance from its parking place is logged in whole
units (DRIVE_UNITS). The last frame, from the start camera, shows the buggy on the terrain with
the player beside it and the guide at its marker.
"mission_idle": the world entered and left alone for 20 s: the guide's line once and no other
(an AI player that could not settle at its marker would report again, or report being stuck).
--write-golden stores the last frames as the goldens instead (look at them before committing).
"""
import concurrent.futures
import filecmp
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import goldenImage  # noqa: E402
from checkDemoScreen import parse_args, write_golden  # noqa: E402

TV = "ntsc-progressive"
GUIDE = "Mission: the guide reached the marker"
WALK = ["Mission: enter EntranceTrigger", "Mission: leave EntranceTrigger",
        "Mission: enter HallTrigger", "Mission: picked up the trophy"]
# Fixed by the recorded drive: a change means the buggy, its datablocks or the script moved.
DRIVE_UNITS = 5
DRIVE = ["Mission: mounted the buggy",
         "Mission: dismounted, the buggy moved %d units" % DRIVE_UNITS]
# Frames a run may show past its script's power press before the guard would cut it: none is
# needed, the press ends the run; KALVO_FRAMES is only the backstop.
SPARE_FRAMES = 120


def power_frame(script):
    with open(script) as f:
        for line in f:
            words = line.split("#")[0].split()
            if words[1:] == ["console", "power"]:
                return int(words[0].split(".")[0])
    raise SystemExit("%s: no console power line" % script)


def run(program, disc, work, name, script, frames):
    """One run: (shot, log lines, fault or None)."""
    shot, nand = os.path.join(work, name + ".png"), os.path.join(work, name + "_nand")
    shutil.rmtree(nand, ignore_errors=True)
    if os.path.exists(shot):
        os.remove(shot)
    env = dict(os.environ, KALVO_DISC=disc, KALVO_TV=TV, KALVO_LANGUAGE="1",
               KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES=str(frames),
               KALVO_SCREENSHOT=shot, KALVO_NAND=nand, KALVO_CONSOLE="stderr",
               KALVO_INPUT=script)
    done = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=300)
    lines = done.stdout.decode("utf-8", "replace").splitlines()
    if done.returncode != 0:
        sys.stdout.write("\n".join(lines[-20:]) + "\n")
        return shot, lines, "%s: expected exit status 0, got %d" % (name, done.returncode)
    if not os.path.exists(shot):
        return shot, lines, "%s: expected a screenshot, got none" % name
    return shot, lines, None


def line_faults(name, lines, want):
    faults = ["%s: %s" % (name, l) for l in lines if l.startswith("** ")]
    got = [l for l in lines if "Mission:" in l]
    if got.count(GUIDE) != 1:
        faults.append("%s: expected the guide's line once, got %d" % (name, got.count(GUIDE)))
    others = [l for l in got if l != GUIDE]
    if others != want:
        faults.append("%s: expected the lines %s, got %s" % (name, want, others))
    return faults


def main(argv):
    args = parse_args(argv, __doc__)
    if args is None:
        return 2
    program, disc, work, golden_dir, write = args
    idle = os.path.join(work, "idle.input")
    with open(idle, "w") as f:
        f.write("0 1 connect\n10 1 press PLUS\n12 1 release PLUS\n1212 console power\n")
    cases = [("mission_walk", "mission_walk.input", WALK, True),
             ("mission_dpad", "mission_dpad.input", WALK, True),
             ("mission_drive", "mission_drive.input", DRIVE, True)]
    runs = [(name, os.path.join(HERE, script), power_frame(os.path.join(HERE, script))
             + SPARE_FRAMES) for name, script, _, _ in cases]
    if not write:
        walk = os.path.join(HERE, "mission_walk.input")
        runs += [("mission_walk_again", walk, power_frame(walk) + SPARE_FRAMES),
                 ("mission_walk_cut", walk, power_frame(walk)),
                 ("mission_idle", idle, 1212 + SPARE_FRAMES)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        results = dict(zip([r[0] for r in runs],
                           pool.map(lambda r: run(program, disc, work, *r), runs)))
    failures = []
    wants = {name: want for name, _, want, _ in cases}
    wants.update(mission_walk_again=WALK, mission_walk_cut=WALK, mission_idle=[])
    for name, (shot, lines, fault) in results.items():
        if fault:
            failures.append(fault)
            continue
        failures += line_faults(name, lines, wants[name])
        if name in ("mission_walk", "mission_dpad", "mission_drive"):
            if write:
                write_golden(shot, golden_dir, name)
                continue
            fault = goldenImage.mismatch(shot, os.path.join(golden_dir, name + ".png"))
            print("%s (%s): %s" % (name, TV, fault or "equal to its golden"))
            if fault:
                failures.append(fault)
    again = results.get("mission_walk_again")
    if again and not again[2] and not results["mission_walk"][2]:
        if not filecmp.cmp(again[0], results["mission_walk"][0], shallow=False):
            failures.append("mission_walk_again: a second run gave another frame")
    for fault in failures:
        print(fault)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
