#!/usr/bin/python3
"""MIDI music end to end: the real program, headless on the virtual clock, recording its sound
(KALVO_AUDIO_WAV), on discs made here: a song of four A4 notes one beat apart at 120 bpm, each
held half a beat, on program 0 (written with mido), the demo disc's wave table and sample set, and
one main.cs per scenario.

  checkMidiRun.py PROGRAM SOURCE_DIR WORKDIR

Scenarios: the song ids and messages of the console functions, then RUN (onsets 500 +- 6 ms
apart, a fundamental of 440 Hz +- 2 %, silence after the last release); the tempo set to 240 bpm
after the first note (onsets 250 +- 6 ms apart); the volume at -6 dB (RMS 6 +- 1 dB lower than
RUN's); RUNLOOPED (the notes come again); PAUSE and RUN (silence while paused, the song goes on
with its next note). A rough peer, fluidsynth, renders the same song with the same SoundFont: the
onsets agree within 10 ms and the 50 ms RMS envelopes correlate by 0.8 or more.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import wave

import mido
import numpy as np

RATE = 32000
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def write_song(path):
    song = mido.MidiFile(type=0, ticks_per_beat=480)
    t = mido.MidiTrack()
    song.tracks.append(t)
    t.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    t.append(mido.Message("program_change", channel=0, program=0, time=0))
    for i in range(4):
        t.append(mido.Message("note_on", note=69, velocity=100, time=0 if i == 0 else 240))
        t.append(mido.Message("note_off", note=69, velocity=0, time=240))
    t.append(mido.MetaMessage("end_of_track", time=0))
    song.save(path)


OPEN = 'OpenALInitDriver();\n'
SONG = '$s = midiCreate("a4.mid", "demo.wt", "demo.pcm");\n'
# The timed scenarios begin from main.cs: sim time and real time go alike from the first frame.
BEGIN = 'schedule(0, 0, "begin");\n'
SCENARIOS = {
    "ids": OPEN + "\n".join([
        'echo("ID1 " @ midiCreate("a4.mid", "demo.wt", "demo.pcm"));',
        'echo("ID2 " @ midiCreate("a4.mid", "demo.wt", "demo.pcm"));',
        'echo("DESTROY1 " @ midiDestroy(1));',
        'echo("ID3 " @ midiCreate("a4.mid", "demo.wt", "demo.pcm"));',
        'echo("MISSING " @ midiCreate("nothere.mid", "demo.wt", "demo.pcm"));',
        'echo("EMPTY " @ midiCreate("a4.mid", "empty.wt", "demo.pcm"));',
        'echo("SWAPPED " @ midiCreate("demo.pcm", "demo.wt", "a4.mid"));',
        'echo("DESTROY99 " @ midiDestroy(99));',
        'echo("LOWER " @ midiSetState(3, "seq_state_run"));',
        'echo("NOSONG " @ midiSetState(99, "SEQ_STATE_RUN"));',
        'midiDestroy(2);',
        'echo("RUN " @ midiSetState(3, "SEQ_STATE_RUN"));', ""]),
    "tempo": OPEN + SONG + BEGIN +
             'function begin() { midiSetState($s, "SEQ_STATE_RUN"); schedule(100, 0, "faster"); }\n'
             'function faster() { echo("TEMPO " @ midiSetTempo($s, 240)); }\n',
    "volume": OPEN + SONG + 'echo("VOLUME " @ midiSetVolume($s, -6));\n'
              'midiSetState($s, "SEQ_STATE_RUN");\n',
    "loop": OPEN + SONG + 'midiSetState($s, "SEQ_STATE_RUNLOOPED");\n',
    "pause": OPEN + SONG + BEGIN +
             'function begin() { midiSetState($s, "SEQ_STATE_RUN");\n'
             '  schedule(1250, 0, "midiSetState", $s, "SEQ_STATE_PAUSE");\n'
             '  schedule(2250, 0, "midiSetState", $s, "SEQ_STATE_RUN"); }\n',
}


def read_wav(path):
    with wave.open(path, "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
        ch, rate = w.getnchannels(), w.getframerate()
    if rate != RATE:
        raise ValueError("%s: %d Hz" % (path, rate))
    return data.reshape(-1, ch).mean(axis=1)


def envelope(x, ms):
    n = RATE * ms // 1000
    frames = len(x) // n
    return np.sqrt((x[:frames * n].reshape(frames, n) ** 2).mean(axis=1))


def sliding_rms(x, ms):
    """RMS of the `ms` milliseconds that end at each millisecond."""
    n, hop = RATE * ms // 1000, RATE // 1000
    c = np.concatenate([[0.0], np.cumsum(x ** 2)])
    ends = np.arange(n, len(x) + 1, hop)
    return np.concatenate([np.zeros(ms - 1), np.sqrt((c[ends] - c[ends - n]) / n)])


def onsets(x):
    """Note starts in ms: where the 5 ms RMS has doubled over 15 ms, above -40 dB of the peak,
    at least 100 ms apart; each placed where the rise reaches a quarter of the way from the level
    before it to the peak of the following 20 ms. A note that starts under the full level of the
    one before (no gap between them) may be missed."""
    e = sliding_rms(x, 5)
    floor = e.max() * 0.01
    out = []
    for i in range(15, len(e)):
        if e[i] > floor and e[i] > 2 * e[i - 15] and (not out or i - out[-1] > 100):
            base, peak = e[i - 15], e[i:i + 20].max()
            j = i - 15
            while e[j] < base + 0.25 * (peak - base):
                j += 1
            out.append(j)
    return out


def fundamental(x, at_ms):
    seg = x[(at_ms + 30) * RATE // 1000:(at_ms + 230) * RATE // 1000]
    magnitude = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), 1 << 16))
    freqs = np.fft.rfftfreq(1 << 16, 1.0 / RATE)
    band = (freqs > 300) & (freqs < 600)
    return freqs[band][magnitude[band].argmax()]


def run(program, disc, name, frames=300):
    wav = os.path.join(disc, name + ".wav")
    env = dict(os.environ, KALVO_DISC=disc, KALVO_VIDEO="headless", KALVO_CLOCK="virtual",
               KALVO_FRAMES=str(frames), KALVO_CONSOLE="stderr", KALVO_AUDIO="none", KALVO_AUDIO_WAV=wav,
               KALVO_NAND=os.path.join(disc, "nand"),
               DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/kalvo-no-bus")
    with open(os.path.join(disc, "main.cs"), "w") as f:
        f.write(SCENARIOS[name])
    out = subprocess.run([program], env=env, capture_output=True, text=True, timeout=120)
    check(out.returncode == 0, "%s: the program ends with status 0 (got %d)" % (name, out.returncode))
    if out.returncode != 0:
        sys.stdout.write(out.stdout + out.stderr)
    return out.stdout + out.stderr, read_wav(wav)


def intervals(times):
    return [b - a for a, b in zip(times, times[1:])]


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    program, source, work = argv[1:]
    disc = os.path.join(work, "disc")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(disc)
    write_song(os.path.join(disc, "a4.mid"))
    for name in ("demo.wt", "demo.pcm"):
        shutil.copy(os.path.join(source, "disc", "sound", name), disc)
    open(os.path.join(disc, "empty.wt"), "wb").close()

    text, x = run(program, disc, "ids")
    want = {"ID1": "1", "ID2": "2", "DESTROY1": "1", "ID3": "3", "MISSING": "0", "EMPTY": "0",
            "SWAPPED": "0",
            "DESTROY99": "0", "LOWER": "0", "NOSONG": "0", "RUN": "1"}
    got = dict(re.findall(r"^([A-Z0-9]+) (\S*)$", text, re.M))
    for k, v in want.items():
        check(got.get(k) == v, "%s is %s (got %s)" % (k, v, got.get(k)))
    check("midiPlay: missing file(s) nothere.mid, demo.wt, demo.pcm" in text,
          "a missing file gives the warning")
    check("midiPlay: missing file(s) a4.mid, empty.wt, demo.pcm" in text,
          "an empty file is a missing file")
    check("midiPlay: missing file(s) demo.pcm, demo.wt, a4.mid" in text,
          "files of the wrong kinds are missing files")
    check(text.count("midiSetState: invalid state") == 1 and
          "midiSetState: invalid state seq_state_run" in text,
          "only the lower-case name gives the invalid-state warning")
    run_onsets = onsets(x)
    check(len(run_onsets) == 4, "RUN: four onsets (got %s)" % run_onsets)
    check(all(abs(d - 500) <= 6 for d in intervals(run_onsets)),
          "RUN: onsets 500 +- 6 ms apart (got %s)" % intervals(run_onsets))
    if run_onsets:
        f0 = fundamental(x, run_onsets[0])
        check(abs(f0 - 440) <= 8.8, "RUN: fundamental 440 Hz +- 2 %% (got %.1f)" % f0)
        tail = x[(run_onsets[-1] + 1750) * RATE // 1000:]
        check(len(tail) > RATE // 2 and np.abs(tail).max() < 50,
              "RUN: silence after the last release (peak %s)" % (np.abs(tail).max() if len(tail)
                                                                  else "none"))
    run_rms = np.sqrt((x ** 2).mean())

    text, x = run(program, disc, "tempo")
    check("TEMPO 1" in text, "midiSetTempo returns true")
    t = onsets(x)
    check(len(t) == 4 and all(abs(d - 250) <= 6 for d in intervals(t)[1:]),
          "tempo 240: onsets 250 +- 6 ms apart after the change (got %s)" % intervals(t))

    text, x = run(program, disc, "volume")
    check("VOLUME 1" in text, "midiSetVolume returns true")
    drop = 20 * np.log10(run_rms / np.sqrt((x ** 2).mean()))
    check(abs(drop - 6) <= 1, "volume -6: RMS 6 +- 1 dB lower (got %.2f dB)" % drop)

    text, x = run(program, disc, "loop")
    t = onsets(x)
    again = [v for v in t if t and v > t[0] + 1800]  # after the end (the last note-off at 1,750)
    check(len(again) >= 3 and all(abs(d - 500) <= 6 for d in intervals(again)[:2]),
          "RUNLOOPED: the notes come again after the end (onsets %s)" % t)

    text, x = run(program, disc, "pause")
    t = onsets(x)
    d = intervals(t)
    check(len(t) == 4 and abs(d[0] - 500) <= 6 and abs(d[1] - 500) <= 6 and
          abs(d[2] - 1500) <= 40,
          "PAUSE then RUN: the fourth note comes a pause (1 s) late (intervals %s)" % d)
    if len(t) == 4:
        quiet = x[(t[2] + 1100) * RATE // 1000:(t[3] - 20) * RATE // 1000]
        check(len(quiet) > 0 and np.abs(quiet).max() < 50, "PAUSE: silence while paused")

    # The peer.
    peer_wav = os.path.join(work, "peer.wav")
    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-r", str(RATE),
                    "-T", "wav", "-F", peer_wav, SOUNDFONT, os.path.join(disc, "a4.mid")],
                   check=True, capture_output=True, timeout=60)
    peer = read_wav(peer_wav)
    text, x = run(program, disc, "ids")
    ours_t, peer_t = onsets(x), onsets(peer)
    rel = lambda ts: [v - ts[0] for v in ts]
    check(len(ours_t) == len(peer_t) == 4 and
          all(abs(a - b) <= 10 for a, b in zip(rel(ours_t), rel(peer_t))),
          "peer: onsets agree within 10 ms (ours %s, peer %s)" % (rel(ours_t), rel(peer_t)))
    if ours_t and peer_t:
        a = envelope(x[max(0, ours_t[0] - 100) * RATE // 1000:], 50)
        b = envelope(peer[max(0, peer_t[0] - 100) * RATE // 1000:], 50)
        n = min(len(a), len(b), 60)
        r = np.corrcoef(a[:n], b[:n])[0, 1]
        check(r >= 0.8, "peer: 50 ms RMS envelopes correlate %.3f (>= 0.8)" % r)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
