#!/usr/bin/env python3
"""The save profiles end to end: `kalvo` headless in four runs over one flash folder, on a disc
made of profilesDisc/ and a main.cs that picks the run (profilesDisc/profiles.cs says what each
run does). Every run must end with its line "RESULT run<n> ok". After run 1 the two saved files
are compared byte for byte with images built here from the save file's layout; run 2 must leave
every file as it was (nothing is saved without SaveActiveProfile); before run 3 prof01.dat's
version is written big-endian, and run 3 must leave it so; before run 4 prof02.dat is cut short.

Usage: checkProfiles.py KALVO DISC WORKDIR
"""
import os
import shutil
import struct
import subprocess
import sys

FILE_SIZE = 32768
RECORD_SIZE = 8104
RECORD_AT = 4

# Record offsets of index 0 and the strides of the indices (city, order, task / group, job).
CITY, ORDER, TASK = 2368, 168, 8
GROUP, JOB = 240, 12


def order_at(city, order):
    return 36 + CITY * city + ORDER * order


def task_at(city, order, task):
    return order_at(city, order) + 8 + TASK * task


def trophy_at(city, trophy):
    return 36 + CITY * city + 2352 + trophy


def odd_job_at(group, job):
    return 7140 + GROUP * group + JOB * job


def defaults():
    rec = bytearray(RECORD_SIZE)
    struct.pack_into(">BBBB", rec, 32, 6, 10, 10, 255)
    for city in range(3):
        rec[order_at(city, 0) + 1] = 1
    for group in (1, 2, 3):
        rec[odd_job_at(group, 0)] = 1
    return rec


def profile0():
    rec = defaults()
    rec[0:31] = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"  # the first 31 of 40 characters, then zero
    rec[32] = 300 & 0xFF
    struct.pack_into(">i", rec, task_at(0, 0, 0), 1000)
    struct.pack_into(">i", rec, odd_job_at(3, 19) + 4, -1)
    rec[task_at(1, 2, 3) + 4] = 4
    rec[trophy_at(0, 3)] = 1
    rec[36 + 2366] = 1  # city 0's new trophies
    rec[order_at(0, 0) + 2] = 1  # visited; the introduction video stays 0
    return rec


def profile1():
    rec = defaults()
    for city in range(3):
        for trophy in range(14):
            rec[trophy_at(city, trophy)] = 1
        for order in range(14):
            struct.pack_into(">BBB", rec, order_at(city, order), 5, 1, 1)
    for group in range(4):
        for job in range(20):
            at = odd_job_at(group, job)
            rec[at] = 1
            struct.pack_into(">i", rec, at + 4, 0)
            rec[at + 8] = 5
    struct.pack_into(">i", rec, task_at(2, 13, 19), 123456)
    return rec


def image(rec):
    data = struct.pack("<I", 2) + bytes(rec)
    return data + bytes(FILE_SIZE - len(data))


def main():
    kalvo, disc_src, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    disc = os.path.join(work, "disc")
    shutil.copytree(disc_src, disc)
    os.makedirs(os.path.join(work, "home"))
    nand = os.path.join(work, "nand")
    home = os.path.join(nand, "title/00010000/4b414c56/data")
    failures = []

    def fail(text):
        failures.append(text)

    def run(n):
        with open(os.path.join(disc, "main.cs"), "w") as f:
            f.write('$Profiles::run = %d;\nexec("profiles.cs");\n' % n)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.path.join(work, "home"),
               "KALVO_NAND": nand, "KALVO_DISC": disc, "KALVO_VIDEO": "headless",
               "KALVO_CLOCK": "virtual", "KALVO_FRAMES": "10", "KALVO_CONSOLE": "stderr"}
        done = subprocess.run([kalvo], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=60)
        out = done.stdout.decode(errors="replace")
        results = [l for l in out.splitlines() if l.startswith("RESULT ")]
        if done.returncode != 0:
            fail("run %d: kalvo ended with status %d" % (n, done.returncode))
        if results != ["RESULT run%d ok" % n]:
            fail("run %d: expected the line \"RESULT run%d ok\", got %r\n---- output ----\n%s" %
                 (n, n, results, out))

    def read(name):
        with open(os.path.join(home, name), "rb") as f:
            return f.read()

    def compare(name, want):
        got = read(name)
        if got == want:
            return
        if len(got) != len(want):
            fail("%s: expected %d bytes, got %d" % (name, len(want), len(got)))
            return
        first = next(i for i in range(len(got)) if got[i] != want[i])
        fail("%s: first difference at file offset %d: expected %s, got %s" %
             (name, first, want[first:first + 8].hex(" "), got[first:first + 8].hex(" ")))

    run(1)
    want0, want1 = image(profile0()), image(profile1())
    # The bytes the layout fixes, spelled out: version, a score of 1000, an odd-job time of -1.
    for what, at, raw in (("version", 0, "02 00 00 00"), ("task score", 48, "00 00 03 e8"),
                          ("odd-job time", 8096, "ff ff ff ff")):
        if want0[at:at + 4].hex(" ") != raw:
            fail("the checker's own image: %s at %d is %s" % (what, at, want0[at:at + 4].hex(" ")))
    if any(want0[RECORD_AT + RECORD_SIZE:]):
        fail("the checker's own image: bytes after the record are not zero")
    compare("prof01.dat", want0)
    compare("prof02.dat", want1)
    compare("prof03.dat", bytes(FILE_SIZE))

    before = {name: read(name) for name in ("prof01.dat", "prof02.dat", "prof03.dat")}
    run(2)
    for name, data in before.items():
        compare(name, data)

    big_endian = b"\x00\x00\x00\x02" + want0[4:]
    with open(os.path.join(home, "prof01.dat"), "wb") as f:
        f.write(big_endian)
    run(3)
    compare("prof01.dat", big_endian)
    compare("prof02.dat", want1)

    with open(os.path.join(home, "prof02.dat"), "wb") as f:
        f.write(want1[:FILE_SIZE - 1])
    run(4)
    compare("prof01.dat", big_endian)

    if failures:
        print("\n".join(failures))
        return 1
    print("profiles: 4 runs ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
