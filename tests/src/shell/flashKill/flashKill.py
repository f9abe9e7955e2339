#!/usr/bin/env python3
"""Kill safety of a profile save: a child process saving profile 1 through FlashStream is ended
at each commit step of the flash (a crash it arms itself) and killed at random moments; every time
prof01.dat must read back whole as the generation before the save or the one being saved.

flashKill.py CHILD WORKDIR [RANDOM_KILLS]"""
import os
import random
import shutil
import signal
import subprocess
import sys
import time

child, work = sys.argv[1], sys.argv[2]
kills = int(sys.argv[3]) if len(sys.argv) > 3 else 40
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ, KALVO_NAND=os.path.join(work, "nand"), KALVO_VIDEO="headless",
           KALVO_CLOCK="virtual")
profile = os.path.join(work, "nand/title/00010000/4b414c56/data/prof01.dat")
failures = []


def generation_of(data):
    """The generation a whole profile file holds, "zero" for the fresh file, None when torn."""
    if data == bytes(32768):
        return "zero"
    if len(data) != 32768 or data[:4] != b"\x02\0\0\0" or data[8108:] != bytes(24660):
        return None
    g = data[4]
    return g if data[4:8108] == bytes([g]) * 8104 else None


def read_profile():
    with open(profile, "rb") as f:
        return generation_of(f.read())


def expect(what, got, allowed):
    if got not in allowed:
        failures.append("%s: expected one of %r, got %r" % (what, allowed, got))


subprocess.run([child, "init"], env=env, check=True, stderr=subprocess.DEVNULL)
expect("after init", read_profile(), ["zero"])
subprocess.run([child, "crash", "0", "1"], env=env, check=True, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)
expect("a save without a crash", read_profile(), [1])

# Each commit step: written, flushed, renamed, directory flushed.
previous = 1
for step in range(1, 5):
    new = 10 + step
    r = subprocess.run([child, "crash", str(step), str(new)], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    if r.returncode != 42:
        failures.append("step %d: expected the crash status 42, got %d" % (step, r.returncode))
    got = read_profile()
    expect("crash at commit step %d" % step, got, [previous, new])
    if step >= 3:
        expect("crash after the rename (step %d)" % step, got, [new])
    previous = got if got is not None else previous

# Random moments: a child saving again and again, killed after a random delay.
counts = []
rng = random.Random(int(os.environ.get("KALVO_KILL_SEED", "22")))
for i in range(kills):
    start = (i * 37) % 200
    proc = subprocess.Popen([child, "loop", str(start)], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    time.sleep(rng.uniform(0.001, 0.03))
    proc.send_signal(signal.SIGKILL)
    out, _ = proc.communicate()
    saved = [int(l.split()[1]) for l in out.decode().splitlines() if l.startswith("saved ")]
    last = saved[-1] & 255 if saved else previous
    following = ((saved[-1] + 1) if saved else start) & 255
    got = read_profile()
    counts.append(len(saved))
    expect("kill %d after %d saves" % (i, len(saved)), got, [last, following])
    previous = got if got is not None else previous

for f in failures:
    print(f)
print("%d kills (saves before each kill: %s), %d failures" % (4 + kills, counts, len(failures)))
sys.exit(1 if failures else 0)
