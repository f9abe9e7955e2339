#!/usr/bin/python3
"""Writes the demo disc's sounds.

    makeDemoSounds.py [DISC]      (default: the repository's disc/)

DISC/sound/click.wav: a button click, 16-bit mono PCM at 32,000 Hz, 60 ms: a 2.4 kHz tone and a
burst of pseudo-random noise (a fixed linear congruential generator, so every run writes the same
bytes), both decaying exponentially. DISC/sound/click.dsp: the same click encoded by
tools/make_dsp.py. The sound layer prefers the .dsp file over the .wav file of the same name, so
the game plays the ADPCM click; the .wav stays beside it as its source and for the WAVE reader.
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


def click_samples():
    out = []
    seed = 12345
    for i in range(SAMPLES):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (seed >> 15) / 32768.0 * 2.0 - 1.0
        t = i / RATE
        tone = math.sin(2 * math.pi * 2400 * t) * math.exp(-t / 0.012)
        burst = noise * math.exp(-t / 0.004)
        s = int(round(12000 * tone + 9000 * burst))
        out.append(max(-32768, min(32767, s)))
    return out


def main(argv):
    disc = argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "disc")
    folder = os.path.join(disc, "sound")
    os.makedirs(folder, exist_ok=True)
    wav = os.path.join(folder, "click.wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % SAMPLES, *click_samples()))
    dsp = os.path.join(folder, "click.dsp")
    return subprocess.call([sys.executable, os.path.join(HERE, "make_dsp.py"), "encode", wav, dsp])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
