#!/usr/bin/python3
"""The program's sound recording end to end.

  checkAudioRun.py PROGRAM DISC WORKDIR

Headless on the virtual clock with KALVO_AUDIO_WAV and KALVO_FRAMES=300: a valid RIFF WAVE file,
PCM 2 x 16-bit at 32 kHz, not silent (the demo disc starts its tune), as long as the console time
the run printed within one video frame, the same bytes from a second run, and the same with
KALVO_AUDIO=none (60 frames). Bad KALVO_AUDIO values stop the start with one line and status 2. A window run
on a virtual X server with SDL's dummy audio driver plays on and records the same way (60 frames; skipped,
status 77, when Xvfb is missing).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import time

TICKS = 60750000
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def run(env, timeout=60, frames=300):
    e = dict(os.environ)
    e.update({"KALVO_DISC": DISC, "KALVO_FRAMES": str(frames), "KALVO_NAND": os.path.join(WORK, "nand")})
    # SDL's audio start-up asks the session bus; without one the bus library forks a launcher from
    # a threaded process, which can hang under the sanitizer's allocator. This address stops it.
    e["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/kalvo-no-bus"
    e.update(env)
    return subprocess.run([PROGRAM], env=e, capture_output=True, text=True, timeout=timeout)


def wav_samples(path, label):
    data = open(path, "rb").read()
    ok = (len(data) >= 44 and data[:4] == b"RIFF" and data[8:16] == b"WAVEfmt " and
          data[36:40] == b"data")
    check(ok, "%s: a RIFF WAVE file" % label)
    if not ok:
        return data, 0
    riff = struct.unpack_from("<I", data, 4)[0]
    fmt_size, tag, ch, rate, byte_rate, align, bits = struct.unpack_from("<IHHIIHH", data, 16)
    size = struct.unpack_from("<I", data, 40)[0]
    check((fmt_size, tag, ch, rate, bits, align, byte_rate) == (16, 1, 2, 32000, 16, 4, 128000),
          "%s: PCM, 2 channels, 32 kHz, 16-bit" % label)
    check(riff == len(data) - 8 and size == len(data) - 44, "%s: sizes match the file" % label)
    check(any(data[44:]), "%s: the demo's tune is heard" % label)
    return data, size // 4


def console_seconds(out, label):
    m = re.search(r"^console time: (\d+) ticks$", out, re.M)
    check(m is not None, "%s: the console time is printed" % label)
    return int(m.group(1)) / TICKS if m else 0.0


def recorded_run(label, env, frames=300):
    path = os.path.join(WORK, label + ".wav")
    r = run(dict(env, KALVO_AUDIO_WAV=path), frames=frames)
    check(r.returncode == 0, "%s: status 0 (got %d): %s" % (label, r.returncode, r.stderr[-500:]))
    data, samples = wav_samples(path, label)
    seconds = console_seconds(r.stdout, label)
    # The sound stops at AXQuit, one retrace before the exit: within the longest video frame of
    # the TV formats.
    frame = 1 / 50.0
    print("%s: %d samples (%.4f s) for %.4f s of console time" % (label, samples, samples / 32000, seconds))
    check(abs(samples / 32000 - seconds) <= frame,
          "%s: %.4f s of sound for %.4f s of console time" % (label, samples / 32000, seconds))
    return data, r


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    headless = {"KALVO_VIDEO": "headless", "KALVO_CLOCK": "virtual"}
    first, r = recorded_run("headless", headless)
    check("audio device" not in r.stderr, "headless: no device is opened by default")
    second, _ = recorded_run("again", headless)
    check(first == second, "two headless runs record the same bytes")
    recorded_run("none", dict(headless, KALVO_AUDIO="none"), frames=60)

    for bad in ["speaker", "device2"]:
        r = run(dict(headless, KALVO_AUDIO=bad), frames=1)
        lines = r.stderr.strip().splitlines()
        check(r.returncode == 2 and lines == ['kalvo: bad setting KALVO_AUDIO="%s": not one of device,none' % bad],
              "KALVO_AUDIO=%s: one line and status 2 (status %d, %r)" % (bad, r.returncode, r.stderr))
    # A device asked for where none opens: one line, and the run goes on silently.
    r = run(dict(headless, KALVO_AUDIO="device", SDL_AUDIODRIVER="nosuchdriver"), frames=30)
    device_lines = [l for l in r.stderr.splitlines() if "audio device" in l]
    check(r.returncode == 0 and len(device_lines) == 1 and device_lines[0].startswith("kalvo: no audio device ("),
          "no device: one line and the run goes on (status %d, %r)" % (r.returncode, device_lines))

    if not shutil.which("Xvfb"):
        print("window run skipped: Xvfb is not installed")
        return finish(77)
    display_file = os.path.join(WORK, "display")
    with open(display_file, "w") as fd:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(fd.fileno()), "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp"], pass_fds=[fd.fileno()],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if open(display_file).read().strip():
                break
            time.sleep(0.1)
        display = ":" + open(display_file).read().strip()
        window = {"KALVO_VIDEO": "window", "KALVO_CLOCK": "virtual", "DISPLAY": display,
                  "SDL_AUDIODRIVER": "dummy", "KALVO_AUDIO": "device"}
        data, r = recorded_run("window", window, frames=60)
        check("audio device" not in r.stderr, "window: the dummy device opens (%r)" % r.stderr[-300:])
    finally:
        xvfb.terminate()
        xvfb.wait()
    return finish(0)


def finish(status):
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all checks passed")
    return status


if __name__ == "__main__":
    PROGRAM, DISC, WORK = sys.argv[1:4]
    sys.exit(main())
