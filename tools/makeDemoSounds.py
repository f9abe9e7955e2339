#!/usr/bin/python3
"""Writes the demo disc's sounds.

    makeDemoSounds.py [DISC]      (default: the repository's disc/)

DISC/sound/click.wav: a button click, 16-bit mono PCM at 32,000 Hz, 60 ms: a 2.4 kHz tone and a
burst of pseudo-random noise (a fixed linear congruential generator, so every run writes the same
bytes), both decaying exponentially. DISC/sound/click.dsp: the same click encoded by
tools/make_dsp.py. The sound layer prefers the .dsp file over the .wav file of the same name, so
the game plays the ADPCM click; the .wav stays beside it as its source and for the WAVE reader.

DISC/sound/footstep.wav and footstep.dsp: the player's soft step, 16-bit mono PCM at 32,000 Hz,
80 ms: pseudo-random noise (its own fixed generator) smoothed by a one-pole low-pass and a 90 Hz
thump, both decaying exponentially; the .dsp encoded by tools/make_dsp.py like the click.

DISC/sound/demo.mid: the demo tune, 20 s at 120 bpm (ten bars of C, A minor, F and G: piano
chords and melody on program 0, bass on program 33, drums on channel 10), written with mido.
DISC/sound/demo.wt and demo.pcm: its instruments (programs 0 and 33 and drum kit 0, keys 35-59)
made by tools/make_wavetable.py from Debian's timgm6mb-soundfont (TimGM6mb.sf2, GPL-2; the two
derived files carry that licence, see DISC/sound/demo.LICENSE).
"""
import math
import os
import struct
import subprocess
import sys
import wave

RATE = 32000
SAMPLES = RATE * 60 // 1000
HERE = os.path.dirname(os.path.abspath(__file__))
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"


LICENSE = """demo.wt and demo.pcm are derived from TimGM6mb.sf2 (Debian package timgm6mb-soundfont),
a General MIDI SoundFont, copyright 2004 Tim Brechbill, distributed under the GNU General Public License,
version 2 (/usr/share/common-licenses/GPL-2 on Debian). They hold the font's samples of Piano 1,
Fingered Bass and the Standard drum kit (keys 35-59), resampled and ADPCM-encoded by
tools/make_wavetable.py.
"""


def click_samples():
    out = []
    seed = 12345
    for i in range(SAMPLES):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (seed >> 16) / 32768.0 * 2.0 - 1.0  # the seed's top 15 of 31 bits: -1 to 1
        t = i / RATE
        tone = math.sin(2 * math.pi * 2400 * t) * math.exp(-t / 0.012)
        burst = noise * math.exp(-t / 0.004)
        s = int(round(12000 * tone + 9000 * burst))
        out.append(max(-32768, min(32767, s)))
    return out


def footstep_samples():
    count = RATE * 80 // 1000
    out = []
    seed = 2024
    low = 0.0
    for i in range(count):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (seed >> 16) / 32768.0 * 2.0 - 1.0
        low += 0.15 * (noise - low)  # one-pole low-pass: a dull scuff, not a hiss
        t = i / RATE
        thump = math.sin(2 * math.pi * 90 * t) * math.exp(-t / 0.02)
        s = int(round(16000 * low * math.exp(-t / 0.015) + 9000 * thump))
        out.append(max(-32768, min(32767, s)))
    return out


def write_sound(folder, name, samples):
    """name.wav from the samples and name.dsp encoded from it; the encoder's status."""
    wav = os.path.join(folder, name + ".wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
    dsp = os.path.join(folder, name + ".dsp")
    return subprocess.call([sys.executable, os.path.join(HERE, "make_dsp.py"), "encode", wav, dsp])


def demo_song(path):
    import mido
    beat = 480
    song = mido.MidiFile(type=1, ticks_per_beat=beat)
    chords = [(60, 64, 67), (57, 60, 64), (53, 57, 60), (55, 59, 62)]
    melody = [72, 71, 69, 67, 69, 72, 74, 72]
    tracks = []
    for name in ("piano", "bass", "drums"):
        t = mido.MidiTrack()
        t.append(mido.MetaMessage("track_name", name=name, time=0))
        song.tracks.append(t)
        tracks.append([])
    song.tracks[0].insert(0, mido.MetaMessage("set_tempo", tempo=500000, time=0))
    for bar in range(10):
        root = chords[bar % 4]
        at = bar * 4 * beat
        for k in root:  # a chord on beats 1 and 3
            for b in (0, 2):
                tracks[0].append((at + b * beat, "note_on", 0, k, 70))
                tracks[0].append((at + b * beat + 2 * beat - 20, "note_off", 0, k, 0))
        for b in range(4):  # the tune, two notes a bar
            if b % 2 == 0:
                k = melody[(bar * 2 + b // 2) % len(melody)]
                tracks[0].append((at + b * beat, "note_on", 0, k, 96))
                tracks[0].append((at + (b + 2) * beat - 20, "note_off", 0, k, 0))
            tracks[1].append((at + b * beat, "note_on", 1, root[0] - 24, 100))
            tracks[1].append((at + b * beat + beat - 40, "note_off", 1, root[0] - 24, 0))
            drum = 36 if b % 2 == 0 else 38
            for k, v in ((drum, 110), (42, 70)):
                tracks[2].append((at + b * beat, "note_on", 9, k, v))
                tracks[2].append((at + b * beat + beat // 4, "note_off", 9, k, 0))
            tracks[2].append((at + b * beat + beat // 2, "note_on", 9, 42, 50))
            tracks[2].append((at + b * beat + 3 * beat // 4, "note_off", 9, 42, 0))
    programs = [(0, 0), (1, 33)]
    for i, events in enumerate(tracks):
        t = song.tracks[i]
        if i < 2:
            t.append(mido.Message("program_change", channel=programs[i][0],
                                  program=programs[i][1], time=0))
        now = 0
        # note-offs before note-ons at the same tick, so a repeated key is not cut at once
        for tick, kind, ch, key, vel in sorted(events, key=lambda e: (e[0], e[1] != "note_off")):
            t.append(mido.Message(kind, channel=ch, note=key, velocity=vel, time=tick - now))
            now = tick
        t.append(mido.MetaMessage("end_of_track", time=40 * beat - now))
    song.save(path)


def main(argv):
    disc = argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "disc")
    folder = os.path.join(disc, "sound")
    os.makedirs(folder, exist_ok=True)
    for name, samples in (("click", click_samples()), ("footstep", footstep_samples())):
        status = write_sound(folder, name, samples)
        if status:
            return status
    demo_song(os.path.join(folder, "demo.mid"))
    with open(os.path.join(folder, "demo.LICENSE"), "w") as f:
        f.write(LICENSE)
    return subprocess.call([sys.executable, os.path.join(HERE, "make_wavetable.py"), SOUNDFONT,
                            os.path.join(folder, "demo.wt"), os.path.join(folder, "demo.pcm"),
                            "0:0", "0:33", "128:0", "--keys", "128:0=35-59"])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
