#!/usr/bin/env python3
"""Damaged media files of the demo disc, each refused with one line naming it; and a click sound
too long for the console's memory, cut with one line.

    checkDamagedMedia.py PROGRAM DISC WORKDIR [CASE...]

Each case copies the disc into WORKDIR/CASE, damages one media file there (cut, emptied or
overwritten with bytes that are not its format) and runs the program headless on the virtual
clock with KALVO_CONSOLE=stderr for 60 frames (the movie cases press B first, as intro.input
does, so the movie screen opens the intro movie and its subtitles). Of the console's warning and
error lines ("** WARNING - ", "** ERROR - "), exactly one must name the damaged file, and the run
must end with its case's exit status (1 for the subtitles, whose errors end the game; 0 for the
rest, which go on without the file). The long sound is a 160 s stereo Ogg (sox and oggenc make it:
28 MB decoded, more than the default 64 MiB MEM2 arena holds beside the game and the device's
copy), which must be cut to what fits. With CASE arguments only those cases run.
"""
import os
import shutil
import subprocess
import sys

FRAMES = 60
MOVIE_INPUT = "0 1 connect\n10 1 press B\n12 1 release B\n"


def cut(n):
    return lambda data: data[:n]


def replace(new):
    return lambda data: new


def ogg_garbage(_):
    # A page header's magic, then bytes that are no Vorbis stream.
    return b"OggS" + bytes(range(256)) * 4


def long_ogg(_):
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        wav, ogg = os.path.join(tmp, "long.wav"), os.path.join(tmp, "long.ogg")
        subprocess.check_call(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                               "160", "sine", "440", "sine", "660", "vol", "0.3"])
        subprocess.check_call(["oggenc", "-Q", "-q", "0", "-o", ogg, wav])
        return open(ogg, "rb").read()


def riff_past_end(_):
    # A RIFF WAVE whose "fmt " chunk claims more bytes than the file holds.
    return b"RIFF\x24\x00\x00\x00WAVEfmt \x00\x10\x00\x00" + b"\x01\x00" * 4


# name, file (disc path), damage, files removed first, movie input, exit status, named as
CASES = [
    ("click_dsp", "sound/click.dsp", cut(40), [], False, 0, "sound/click.dsp"),
    ("click_dsp_channels", "sound/click.dsp", lambda d: d[:12] + b"\x00\x07" + d[14:], [], False,
     0, "sound/click.dsp"),
    ("click_wav", "sound/click.wav", riff_past_end, ["sound/click.dsp"], False, 0,
     "sound/click.wav"),
    ("click_ogg", "sound/click.ogg", ogg_garbage, ["sound/click.dsp"], False, 0,
     "sound/click.ogg"),
    ("click_long_ogg", "sound/click.ogg", long_ogg, ["sound/click.dsp"], False, 0,
     "sound/click.ogg cut at"),
    ("movie", "kalvo.game/movies/intro.thp", lambda d: bytes(64) + d[64:], [], True, 0,
     "intro.thp"),
    ("midi", "sound/demo.mid", cut(10), [], False, 0, "sound/demo.mid"),
    ("wave_table", "sound/demo.wt", cut(100), [], False, 0, "sound/demo.wt"),
    ("home_menu", "HomeButton2/home.csv", replace(b"not the menu's messages\n"), [], False, 0,
     "home.csv"),
    ("bitmap_font", "kalvo.game/fonts/KalvoSans32.fnt", replace(b"\x00garbage"), [], False, 0,
     "KalvoSans32.fnt"),
    ("language", "lang/demo_en.lang", lambda d: d[:4 + int.from_bytes(d[:4], "little")] + b"\x05",
     [], False, 0, "demo_en.lang"),
    ("language_empty", "lang/demo_en.lang", replace(b""), [], False, 0, "demo_en.lang"),
    ("subtitles_empty", "kalvo.game/movies/intro.srt", replace(b""), [], True, 1, "intro.srt"),
]


def run_case(program, disc, work, case):
    name, path, damage, removed, movie, status, named = case
    root = os.path.join(work, name)
    shutil.rmtree(root, ignore_errors=True)
    shutil.copytree(disc, os.path.join(root, "disc"))
    for r in removed:
        os.remove(os.path.join(root, "disc", r))
    target = os.path.join(root, "disc", path)
    data = open(target, "rb").read() if os.path.exists(target) else b""
    with open(target, "wb") as f:
        f.write(damage(data))
    env = dict(os.environ, KALVO_DISC=os.path.join(root, "disc"), KALVO_LANGUAGE="1",
               KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES=str(FRAMES),
               KALVO_CONSOLE="stderr", KALVO_NAND=os.path.join(root, "nand"),
               KALVO_PREFAULT="off")
    for unset in ("KALVO_INPUT", "KALVO_SCREENSHOT", "KALVO_AUDIO_WAV", "KALVO_GX_RECORD"):
        env.pop(unset, None)
    if movie:
        script = os.path.join(root, "movie.input")
        with open(script, "w") as f:
            f.write(MOVIE_INPUT)
        env["KALVO_INPUT"] = script
    run = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=240)
    output = run.stdout.decode("utf-8", "replace")
    said = [l for l in output.splitlines()
            if l.startswith(("** WARNING - ", "** ERROR - ")) and named in l]
    faults = []
    if run.returncode != status:
        faults.append("%s: expected exit status %d, got %d" % (name, status, run.returncode))
    if len(said) != 1:
        faults.append("%s: expected one warning or error naming %s, got %d: %s"
                      % (name, named, len(said), said))
    if faults:
        sys.stdout.write(output[-4000:])
    return faults


def main():
    program, disc, work = sys.argv[1:4]
    # --host-heap: the program's engine allocations go to the host heap (the sanitizer builds),
    # where no arena limits a sound, so the long sound is not cut and its case does not apply.
    host_heap = "--host-heap" in sys.argv[4:]
    wanted = set(a for a in sys.argv[4:] if a != "--host-heap")
    faults = []
    for case in CASES:
        if host_heap and case[0] == "click_long_ogg":
            continue
        if not wanted or case[0] in wanted:
            faults += run_case(program, disc, work, case)
    for f in faults:
        print(f)
    print("RESULT %s" % ("ok" if not faults else "%d failures" % len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
