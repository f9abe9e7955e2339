#!/usr/bin/python3
"""Kill safety of a first run: the real program on a fresh flash folder, with a disc that asks for
save storage and has the banner's pictures, killed (SIGKILL) at moments spread over the time it
creates the four save files and writes the banner. After every kill each save file present must
be whole: a profile of 32,768 zero bytes, a banner of 61,600 bytes that is zero-filled or the
banner a complete run writes. No file of another size, a 0-byte one above all, may be left.

firstRunKill.py KALVO DISC_MAIN_CS NAND_ICON_DIR WORKDIR [KILLS]

The kill moment is counted from the first entry the run makes in the title's home directory
(watched by polling), and the kills are spread over the time a complete run spends from that
entry to its last change of the directory, so they fall inside the file work whatever the
start-up and the flushes cost on this host.
"""
import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import time

HOME = "title/00010000/4b414c56/data"
POLL = 0.0002  # seconds between two looks at the home directory


def env_for(work, nand):
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.path.join(work, "home"),
            "KALVO_NAND": nand, "KALVO_DISC": os.path.join(work, "disc"),
            "KALVO_VIDEO": "headless", "KALVO_CLOCK": "virtual", "KALVO_FRAMES": "10"}


def listing(home):
    try:
        return sorted(os.listdir(home))
    except FileNotFoundError:
        return []


def file_work(kalvo, work, nand):
    """A complete run, watched: seconds from its first entry to its last change of the listing."""
    home = os.path.join(nand, HOME)
    proc = subprocess.Popen([kalvo], env=env_for(work, nand), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    first = last = None
    seen = []
    while proc.poll() is None:
        names = listing(home)
        if names != seen:
            seen = names
            last = time.monotonic()
            first = first or last
        time.sleep(POLL)
    if proc.returncode != 0:
        raise SystemExit("a complete run ended with status %d" % proc.returncode)
    return (last - first) if first else 0.0


def run_killed(kalvo, work, index, delay):
    nand = os.path.join(work, "nand%d" % index)
    home = os.path.join(nand, HOME)
    proc = subprocess.Popen([kalvo], env=env_for(work, nand), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    started = None
    while proc.poll() is None and time.monotonic() < deadline:
        if listing(home):
            started = time.monotonic()
            break
        time.sleep(POLL)
    if started is not None:
        while time.monotonic() < started + delay and proc.poll() is None:
            time.sleep(POLL)
    killed = proc.poll() is None
    if killed:
        proc.send_signal(signal.SIGKILL)
    proc.wait()
    return nand, killed


def files_of(nand):
    home = os.path.join(nand, HOME)
    out = {}
    for name in os.listdir(home) if os.path.isdir(home) else []:
        if len(name) <= 12:  # a NAND name; longer names are private copies, removed at start
            with open(os.path.join(home, name), "rb") as f:
                out[name] = f.read()
    return out


def main():
    kalvo, main_cs, icons, work = sys.argv[1:5]
    kills = int(sys.argv[5]) if len(sys.argv) > 5 else 30
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "disc"))
    os.makedirs(os.path.join(work, "home"))
    shutil.copy(main_cs, os.path.join(work, "disc", "main.cs"))
    shutil.copytree(icons, os.path.join(work, "disc", "NandIcon"))

    # A complete run: the four files and the banner it writes.
    reference = os.path.join(work, "reference")
    window = file_work(kalvo, work, reference)
    whole = files_of(reference)
    if sorted(whole) != ["banner.bin", "prof01.dat", "prof02.dat", "prof03.dat"]:
        print("a complete run left %r" % sorted(whole))
        return 1
    banner = whole["banner.bin"]
    if len(banner) != 61600 or banner[:4] != b"KBNR":
        print("a complete run wrote no banner")
        return 1
    allowed = {"prof01.dat": [bytes(32768)], "prof02.dat": [bytes(32768)],
               "prof03.dat": [bytes(32768)], "banner.bin": [bytes(61600), banner]}

    failures = []
    killed_count = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=3) as pool:
        runs = [pool.submit(run_killed, kalvo, work, i, 1.2 * window * i / max(1, kills - 1))
                for i in range(kills)]
        for i, run in enumerate(runs):
            nand, killed = run.result()
            killed_count += killed
            for name, data in sorted(files_of(nand).items()):
                if name not in allowed:
                    failures.append("kill %d: unexpected file %s" % (i, name))
                elif data not in allowed[name]:
                    failures.append("kill %d: %s is not whole (%d bytes)" % (i, name, len(data)))
    for f in failures:
        print(f)
    print("%d of %d runs killed over %.0f ms of file work; %d faults" %
          (killed_count, kills, 1000 * window, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
