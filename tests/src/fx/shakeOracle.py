#!/usr/bin/env python3
"""The camera shake's transform computed independently of the engine (double precision), for
the table in cameraFX_test.cpp: prints one row per checked update.

Phases: gRandGen (Park-Miller, multiplier 16807, modulus 2^31 - 1) seeded with SEED; y then z
take randI * 2^-31 (rounded to single precision like the engine). The rotation is that of the
engine's Euler-angle routine: R = [[cy cz - sx sy sz, cy sz + sx sy cz, -cx sy],
[-cx sz, cx cz, sx], [sy cz + sx cy sz, sy sz - sx cy cz, cx cy]] (row-major, rows r, columns c),
with the angles offset * 10 degrees; column 3 is the offset."""
import math
import struct

SEED = 1234
FREQ = (3.0, 5.0, 7.0)
AMP = (1.0, 0.5, 0.25)
DURATION = 1.5
FALLOFF = 10.0
STEPS = (0.1, 0.2, 0.4, 0.5, 0.6)  # the dt of each update; the last passes the duration


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def lcg(seed):
    while True:
        seed = (seed * 16807) % 2147483647
        yield seed


def main():
    draws = lcg(SEED)
    phase = (0.0, f32(f32(next(draws)) * 2.0 ** -31), f32(f32(next(draws)) * 2.0 ** -31))
    elapsed = 0.0
    for dt in STEPS:
        elapsed += dt
        p = min(elapsed / DURATION, 1.0)
        k = (1.0 + p * FALLOFF) ** 2
        off = [AMP[a] / k * math.sin(FREQ[a] * 2.0 * math.pi * (phase[a] + elapsed))
               for a in range(3)]
        sx, sy, sz = (math.sin(math.radians(o * 10.0)) for o in off)
        cx, cy, cz = (math.cos(math.radians(o * 10.0)) for o in off)
        m = [cy * cz - sx * sy * sz, cy * sz + sx * sy * cz, -cx * sy, off[0],
             -cx * sz, cx * cz, sx, off[1],
             sy * cz + sx * cy * sz, sy * sz - sx * cy * cz, cx * cy, off[2]]
        print("    {%.6f, {%s}}," % (elapsed, ", ".join("%.9g" % v for v in m)))


if __name__ == "__main__":
    main()
