#!/usr/bin/env python3
"""GuiTHPCtrl through the real program: `kalvo` headless (ntsc-progressive, virtual clock) on a
disc this script makes: a movie written by tools/thpWriter.py from 20 JPEG pictures of distinct
flat colours (320 x 240, 25 fps, 0.8 s) with a 0.8 s stereo WAV, and subtitle files. Each run's
main.cs execs a mode.cs written for that run, which prints a RESULT line; a run ends after its
number of frames (a script's quit halts this console), 60 a second.

    checkVideoCtrl.py KALVO THPWRITER WORKDIR

- "subtitles": the texts polled every frame until isDone ([Hello][][Two/lines][], newlines shown
  as "/"), isDone 0 right after setFile; the recorded WAV holds the movie's samples exactly.
- "shot400" and "shot700": the last frames 0.4 s and 0.7 s after a start at the second frame
  (frames 26 and 44); the movie at (160, 120, 320,
  240) is one of the pictures within 4 of `djpeg -nosmooth`, the later 6 to 9 frames on, and
  backgroundColor around it.
- "missing": setFile of a missing name: isDone 0 at once and after 0.25 s, 1 after 0.35 s. "clip": "clip.data"
  plays clip.data.thp (not done at 0.35 s of the 0.8 s movie). "second": a second control's
  failed start leaves the first control's movie playing.
- "mem2": a 1024 x 1024 movie whose
  working memory (about 25 MB) a 16 MB MEM2 cannot give is refused, not a halt: done after the
  grace, the run going on.
- Bad subtitle files (entries 1 and 3, a byte-order mark, "1a", "X1:100" after the time line) end
  the run with status 1 and no RESULT line.
"""
import io
import os
import re
import shutil
import subprocess
import sys
import wave

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import movieSound  # noqa: E402

kalvo, writer, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
disc = os.path.join(work, "disc")
os.makedirs(disc)
failures = []
BACKGROUND = (20, 40, 60)
W, H, FRAMES, FPS = 320, 240, 20, 25


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


# 20 flat colours, far apart from each other.
colours = [((k * 53) % 256, (k * 97 + 60) % 256, (k * 151 + 120) % 256) for k in range(FRAMES)]
jpegs = []
for k, c in enumerate(colours):
    path = os.path.join(work, "f%02d.jpg" % k)
    Image.new("RGB", (W, H), c).save(path, "JPEG", quality=95, subsampling=2)
    jpegs.append(path)
rng = np.random.default_rng(7)
track = rng.integers(-20000, 20000, size=(FRAMES * 32000 // FPS, 2)).astype("<i2")
with wave.open(os.path.join(work, "track.wav"), "wb") as f:
    f.setnchannels(2)
    f.setsampwidth(2)
    f.setframerate(32000)
    f.writeframes(track.tobytes())
subprocess.run([sys.executable, writer, "make", os.path.join(disc, "movie.thp"), "--fps", str(FPS),
                "--frames"] + jpegs + ["--wav", os.path.join(work, "track.wav")], check=True)
shutil.copyfile(os.path.join(disc, "movie.thp"), os.path.join(disc, "clip.data.thp"))
# One picture of noise at full quality: about 2 MB a read buffer, ten of them.
big = os.path.join(work, "big.jpg")
Image.fromarray(np.random.default_rng(3).integers(0, 256, (1024, 1024, 3)).astype(np.uint8),
                "RGB").save(big, "JPEG", quality=100, subsampling=2)
subprocess.run([sys.executable, writer, "make", os.path.join(disc, "big.thp"), "--fps", "25",
                "--frames", big], check=True)
# Frames 9-12 "Hello", 15-17 "Two" / "lines" (25 fps), all past the 0.3 s grace.
open(os.path.join(disc, "movie.srt"), "w").write(
    "1\n00:00:00,360 --> 00:00:00,480\nHello\n\n2\n00:00:00,600 --> 00:00:00,680\nTwo\nlines\n")
bad = {
    "gap": "1\n00:00:00,100 --> 00:00:00,200\nA\n\n3\n00:00:00,300 --> 00:00:00,400\nB\n",
    "bom": "\ufeff1\n00:00:00,100 --> 00:00:00,200\nA\n",
    "index": "1a\n00:00:00,100 --> 00:00:00,200\nA\n",
    "trailing": "1\n00:00:00,100 --> 00:00:00,200 X1:100\nA\n",
}
for name, text in bad.items():
    open(os.path.join(disc, name + ".srt"), "w", encoding="utf-8").write(text)
open(os.path.join(disc, "main.cs"), "w").write("""
new GuiControlProfile(GuiDefaultProfile) { modal = true; };
createCanvas("Video test");
new GuiControl(Root) { position = "0 0"; extent = "640 480";
  new GuiTHPCtrl(Movie) { position = "0 0"; extent = "640 480";
    backgroundColor = "%d %d %d 255"; };
};
Canvas.setContent(Root);
exec("mode.cs");
""" % BACKGROUND)

POLL = """
function Movie::onPreRender(%this)
{
  if ($T::printed)
    return;
  if (%this.isDone())
  {
    $T::printed = 1;
    echo("RESULT " @ $T::seen @ " done0=" @ $T::done0);
    return;
  }
  %s = strreplace(%this.getCurrentSubtitle(), "\\n", "/");
  if (%s !$= $T::last)
    $T::seen = $T::seen @ "[" @ %s @ "]";
  $T::last = %s;
}
"""
# Started at the second frame (the first frame's time step holds the whole start-up); isDone read
# 15 and 21 frames (0.25 s and 0.35 s) later.
START_LATER = """
function Movie::onPreRender(%%this)
{
  $T::frames++;
  if ($T::frames == 2)
  {
    %s
  }
  if ($T::frames == 17)
    $T::at250 = Movie.isDone();
  if ($T::frames == 23)
    echo("RESULT " @ $T::at0 SPC $T::at250 SPC Movie.isDone() @
         (isObject(Other) ? " other " @ Other.isDone() : ""));
}
"""
MODES = {
    "subtitles": 'Movie.setFile("movie");\n$T::done0 = Movie.isDone();\n'
                 'Movie.setSubtitles("movie.srt");\n' + POLL,
    # Started at the second frame: the first frame's time step holds the whole start-up.
    "missing": START_LATER % 'Movie.setFile("nothere");\n    $T::at0 = Movie.isDone();',
    "mem2": START_LATER % 'Movie.setFile("big");\n    $T::at0 = Movie.isDone();',
    "shot400": START_LATER % 'Movie.setFile("movie");',
    "shot700": START_LATER % 'Movie.setFile("movie");',
    "clip": START_LATER % 'Movie.setFile("clip.data");\n    $T::at0 = Movie.isDone();',
    # A second control's start fails at the open (one movie at a time) and leaves the first's
    # movie playing: the second is done, the first not.
    "second": 'new GuiTHPCtrl(Other) { position = "0 0"; extent = "64 64"; };\nRoot.add(Other);\n' +
              START_LATER % 'Movie.setFile("movie");\n    Other.setFile("clip.data");\n'
                            '    $T::at0 = Movie.isDone();',
}
for name in bad:
    MODES["bad_" + name] = ('Movie.setFile("movie");\nMovie.setSubtitles("%s.srt");\n'
                            'echo("RESULT loaded");\n' % name)


# Frames a run lasts: past the movie's end and the 0.3 s grace; the shots 0.4 s and 0.7 s after
# a start at the second frame. (A movie started while main.cs runs meets the start-up's long
# first time step, whose share of the movie depends on the host.)
RUN_FRAMES = {"subtitles": 100, "shot400": 26, "shot700": 44, "missing": 40, "clip": 40,
              "second": 40, "mem2": 40}
EXTRA_ENV = {"mem2": {"KALVO_MEM2_MB": "16"}}


def run(mode):
    open(os.path.join(disc, "mode.cs"), "w").write(MODES[mode])
    shot = os.path.join(work, mode + ".png")
    wav = os.path.join(work, mode + ".wav")
    env = dict(os.environ, KALVO_DISC=disc, KALVO_TV="ntsc-progressive", KALVO_VIDEO="headless",
               KALVO_CLOCK="virtual", KALVO_CONSOLE="stderr", KALVO_FRAMES=str(RUN_FRAMES.get(mode, 10)),
               KALVO_SCREENSHOT=shot, KALVO_AUDIO_WAV=wav, KALVO_PREFAULT="off")
    env.update(EXTRA_ENV.get(mode, {}))
    env.pop("KALVO_INPUT", None)
    r = subprocess.run([kalvo], env=env, capture_output=True, text=True, timeout=60)
    results = [l[len("RESULT "):] for l in r.stderr.splitlines() if l.startswith("RESULT ")]
    return r, results, shot, wav


def shown_frame(shot, mode):
    """The picture at (160, 120, 320, 240), by its decoding; the border checked too."""
    img = np.asarray(Image.open(shot).convert("RGB"), dtype=int)
    check(img.shape == (480, 640, 3), "%s: size %s" % (mode, img.shape))
    region = img[120:360, 160:480]
    best, best_diff = None, 1 << 30
    for k, path in enumerate(jpegs):
        ppm = subprocess.run(["djpeg", "-nosmooth", "-pnm", path], capture_output=True,
                             check=True).stdout
        want = np.asarray(Image.open(io.BytesIO(ppm)).convert("RGB"), dtype=int)
        diff = int(np.abs(region - want).max())
        if diff < best_diff:
            best, best_diff = k, diff
    check(best_diff <= 4, "%s: the movie area is no picture (closest %d by %d)" %
          (mode, best, best_diff))
    border = img.copy()
    border[120:360, 160:480] = BACKGROUND
    check(np.all(np.abs(border - np.array(BACKGROUND)) <= 2),
          "%s: the screen around the movie is not backgroundColor" % mode)
    return best


r, results, _, wav = run("subtitles")
check(r.returncode == 0 and results == ["[Hello][][Two/lines][] done0=0"],
      "subtitles: exit %d, results %s" % (r.returncode, results))
movieSound.check_track(check, wav, track, "subtitles")

frames = []
for mode in ("shot400", "shot700"):
    r, _, shot, _ = run(mode)
    check(r.returncode == 0 and os.path.exists(shot), "%s: exit %d" % (mode, r.returncode))
    if os.path.exists(shot):
        frames.append(shown_frame(shot, mode))
if len(frames) == 2:
    check(6 <= frames[1] - frames[0] <= 9, "shots: frames %s are not 6 to 9 apart" % frames)

r, results, _, _ = run("missing")
check(r.returncode == 0 and results == ["0 0 1"], "missing: exit %d, results %s" % (r.returncode, results))
r, results, _, _ = run("second")
check(r.returncode == 0 and results == ["0 0 0 other 1"],
      "second: exit %d, results %s" % (r.returncode, results))
r, results, _, _ = run("mem2")
check(r.returncode == 0 and results == ["0 0 1"],
      "mem2: exit %d, results %s" % (r.returncode, results))
r, results, _, _ = run("clip")
check(r.returncode == 0 and results == ["0 0 0"], "clip: exit %d, results %s" % (r.returncode, results))

for name in bad:
    r, results, _, _ = run("bad_" + name)
    check(r.returncode == 1 and not results and "Invalid syntax on line" in r.stderr,
          "bad_%s: exit %d, results %s" % (name, r.returncode, results))

print("RESULT %s" % ("ok" if not failures else "%d failures" % len(failures)))
sys.exit(1 if failures else 0)
