"""The real program headless on a disc made by a check, for a number of frames, with a
screenshot of the last one; and the end of such a check: its faults, then (when there are any)
the tail of the program's log.

Used by the checks that make a disc of their own and look at one frame (Pillow, test-only)."""
import os
import subprocess


def run(program, disc, shot, frames):
    """Runs `program` on `disc` in the 480-line progressive mode with the virtual clock; the
    exit status and the lines the program printed."""
    env = dict(os.environ, KALVO_DISC=disc, KALVO_TV="ntsc-progressive", KALVO_VIDEO="headless",
               KALVO_CLOCK="virtual", KALVO_FRAMES=str(frames), KALVO_SCREENSHOT=shot)
    done = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=120)
    return done.returncode, done.stdout.decode("utf-8", "replace").splitlines()


def report(what, faults, log, status):
    """Prints the faults and, with any, the last 40 lines of the log; the check's exit status."""
    for fault in faults:
        print(fault)
    if faults:
        print("\n".join(log[-40:]))
    print("%s: %d faults" % (what, len(faults)))
    return 1 if faults or status else 0
