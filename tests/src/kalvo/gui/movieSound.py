"""The movie sound check shared by the movie tests: a recorded WAV (the program's mixed output)
holds a movie's track exactly, in order, from its first non-silent sample pair, and nothing
after it."""
import wave

import numpy as np


def check_track(check, wav_path, track, name):
    """check(ok, what) is called for each finding; track is an (n, 2) s16 array."""
    with wave.open(wav_path, "rb") as f:
        check(f.getframerate() == 32000 and f.getnchannels() == 2, "%s: WAV format" % name)
        mixed = np.frombuffer(f.readframes(f.getnframes()), "<i2").reshape(-1, 2)
    nonzero = np.nonzero(np.any(mixed != 0, axis=1))[0]
    check(len(nonzero) > 0, "%s: no movie sound in the WAV" % name)
    if not len(nonzero):
        return
    start = nonzero[0]
    got = mixed[start:start + len(track)]
    check(len(got) == len(track) and np.array_equal(got, track),
          "%s: the WAV from pair %d is not the track (%d of %d pairs equal)" %
          (name, start, int(np.sum(np.all(got == track[:len(got)], axis=1))), len(track)))
    check(not np.any(mixed[start + len(track):]), "%s: sound after the track's end" % name)
