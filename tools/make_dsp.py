#!/usr/bin/python3
"""The project's DSP-ADPCM sound files (".dsp"): encoder, decoder and dump.

  make_dsp.py encode IN.wav OUT.dsp [--loop S E]   mono or stereo 16-bit PCM WAV -> .dsp
  make_dsp.py decode IN.dsp OUT.wav                 .dsp -> 16-bit PCM WAV (what the DSP plays)
  make_dsp.py dump IN.dsp                           header and frame summary as text

File layout (all values big-endian):
  file header, 32 bytes:
    0  u32  samples per channel          4  u32  bytes of one channel block (64 + 8 x frames)
    8  u32  sample rate in Hz            12 u16  channels (1 or 2)
    14 u16  loop flag (0 or 1)           16 u32  loop start sample   20 u32  loop end sample
    24..31  zero
  then one channel block per channel, all the same size (a stereo file's second block starts
  half-way through the data after the file header):
    0  u32  samples                      4..35   8 coefficient pairs (c1, c2), s16 each, 11
                                                 fraction bits
    36 u16  gain (0)                     38 u16  predictor and scale of the first frame
    40 s16  history 1 (0)                42 s16  history 2 (0)
    44 u16  loop predictor and scale     46 s16  loop history 1    48 s16  loop history 2
    50..63  zero
    64...   frames of 8 bytes: a ps byte (pair (ps >> 4) & 7, scale 1 << (ps & 15)) and 14
            four-bit samples, high nibble first; the last frame's unused nibbles are 0.

A sample decodes as s = clamp16((((n * scale) << 11) + 1024 + c1 * h1 + c2 * h2) >> 11).

The encoder picks the 8 coefficient pairs by least squares (each frame's own best pair, the pairs
grouped into 8 by weighted k-means), then for each frame the pair and scale whose decoded frame
is closest to the input, tracking the decoder's history exactly. This decoder is written apart
from the console stand-in's (sdk/ax), so that tests can hold one against the other.
"""
import struct
import sys
import wave

import numpy as np

HEADER = 32
BLOCK_HEADER = 64
FRAME_SAMPLES = 14


def clamp16(x):
    # minimum/maximum rather than np.clip: the same values, without clip's per-call overhead,
    # which dominated the encoder's time on its 104-candidate arrays.
    return np.minimum(np.maximum(x, -32768), 32767)


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() not in (1, 2):
            raise ValueError("%s: not mono or stereo 16-bit PCM" % path)
        rate = w.getframerate()
        ch = w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int64)
    return rate, data.reshape(-1, ch).T


def write_wav(path, rate, channels):
    inter = np.stack(channels, axis=1).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(len(channels))
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(inter.tobytes())


def frame_pairs(x):
    """Each frame's least-squares predictor pair over its 14 samples, with its weight."""
    pairs, weights = [], []
    padded = np.concatenate([np.zeros(2, dtype=np.float64), x.astype(np.float64)])
    for f in range(0, len(x), FRAME_SAMPLES):
        y = padded[f + 2:f + 2 + FRAME_SAMPLES]
        h1 = padded[f + 1:f + 1 + len(y)]
        h2 = padded[f:f + len(y)]
        a = np.stack([h1, h2], axis=1)
        ata = a.T @ a
        if np.linalg.cond(ata) > 1e12:
            continue
        c = np.linalg.solve(ata, a.T @ y)
        if np.all(np.abs(c) < 15.9):
            pairs.append(c)
            weights.append(float(y @ y) + 1.0)
    return np.array(pairs).reshape(-1, 2), np.array(weights)


def choose_coefs(x):
    """8 pairs in 11-bit fixed point: the frames' pairs grouped by weighted k-means."""
    pairs, weights = frame_pairs(x)
    seeds = [(0.0, 0.0), (1.0, 0.0), (2.0, -1.0), (1.8, -0.83), (1.5, -0.6), (0.9, 0.0),
             (1.95, -0.96), (0.5, 0.0)]
    centres = np.array(seeds, dtype=np.float64)
    if len(pairs) >= 8:
        order = np.argsort(-weights)
        centres = pairs[order[:: max(1, len(order) // 8)][:8]].copy()
        for _ in range(20):
            d = ((pairs[:, None, :] - centres[None, :, :]) ** 2).sum(axis=2)
            nearest = d.argmin(axis=1)
            for k in range(8):
                m = nearest == k
                if m.any():
                    centres[k] = (pairs[m] * weights[m, None]).sum(axis=0) / weights[m].sum()
        centres[7] = (0.0, 0.0)  # silence and noise bursts predict nothing
    return np.clip(np.round(centres * 2048), -32768, 32767).astype(np.int64)


def encode_channel(x, coefs):
    """Frames of one channel: (bytes, first ps, decoded samples, ps and history per frame)."""
    n = len(x)
    frames = (n + FRAME_SAMPLES - 1) // FRAME_SAMPLES
    padded = np.zeros(frames * FRAME_SAMPLES, dtype=np.int64)
    padded[:n] = x
    c1 = np.repeat(coefs[:, 0], 13)
    c2 = np.repeat(coefs[:, 1], 13)
    exps = np.tile(np.arange(13), 8)
    scale = 1 << exps
    out = bytearray()
    decoded = np.zeros(frames * FRAME_SAMPLES, dtype=np.int64)
    states = []
    h1 = h2 = 0
    for f in range(frames):
        y = padded[f * FRAME_SAMPLES:(f + 1) * FRAME_SAMPLES]
        count = min(FRAME_SAMPLES, n - f * FRAME_SAMPLES)
        a1 = np.full(len(c1), h1, dtype=np.int64)
        a2 = np.full(len(c1), h2, dtype=np.int64)
        err = np.zeros(len(c1))
        nib = np.zeros((FRAME_SAMPLES, len(c1)), dtype=np.int64)
        dec = np.zeros((FRAME_SAMPLES, len(c1)), dtype=np.int64)
        for i in range(FRAME_SAMPLES):
            pred = 1024 + c1 * a1 + c2 * a2
            want = (y[i] << 11) - pred
            q = np.minimum(np.maximum(np.floor(want / (scale << 11) + 0.5), -8), 7).astype(np.int64)
            s = clamp16(((q * scale) << 11) + pred >> 11)
            nib[i] = q
            dec[i] = s
            if i < count:
                err += (s - y[i]).astype(np.float64) ** 2
            a2, a1 = a1, s
        best = int(err.argmin())
        ps = (best // 13) << 4 | int(exps[best])
        states.append((ps, h1, h2))
        q = nib[:, best].copy()
        q[count:] = 0  # the last frame's unused nibbles: 0, decoded below as the DSP would
        out.append(ps)
        for i in range(0, FRAME_SAMPLES, 2):
            out.append(((int(q[i]) & 15) << 4) | (int(q[i + 1]) & 15))
        hh1, hh2 = h1, h2
        cc1, cc2 = int(coefs[best // 13][0]), int(coefs[best // 13][1])
        sc = 1 << (ps & 15)
        for i in range(FRAME_SAMPLES):
            s = max(-32768, min(32767, (((int(q[i]) * sc) << 11) + 1024 + cc1 * hh1 + cc2 * hh2) >> 11))
            decoded[f * FRAME_SAMPLES + i] = s
            hh2, hh1 = hh1, s
        h1, h2 = hh1, hh2
    return bytes(out), decoded[:n], states


def encode(src, dst, loop):
    rate, channels = read_wav(src)
    n = channels.shape[1]
    if n == 0:
        raise ValueError("%s: no samples" % src)
    if loop and not (0 <= loop[0] <= loop[1] < n):
        raise ValueError("--loop %d %d: outside the %d samples" % (loop[0], loop[1], n))
    blocks = []
    for x in channels:
        coefs = choose_coefs(x)
        frames, decoded, states = encode_channel(x, coefs)
        head = bytearray(BLOCK_HEADER)
        struct.pack_into(">I", head, 0, n)
        struct.pack_into(">16h", head, 4, *[int(v) for v in coefs.reshape(-1)])
        struct.pack_into(">HHhh", head, 36, 0, frames[0], 0, 0)
        if loop:
            s = loop[0]
            ps = states[s // FRAME_SAMPLES][0]
            y1 = int(decoded[s - 1]) if s >= 1 else 0
            y2 = int(decoded[s - 2]) if s >= 2 else 0
            struct.pack_into(">Hhh", head, 44, ps, y1, y2)
        blocks.append(bytes(head) + frames)
    header = bytearray(HEADER)
    struct.pack_into(">IIIHHII", header, 0, n, len(blocks[0]), rate, len(blocks), 1 if loop else 0,
                     loop[0] if loop else 0, loop[1] if loop else 0)
    with open(dst, "wb") as f:
        f.write(bytes(header) + b"".join(blocks))


def parse(path):
    data = open(path, "rb").read()
    if len(data) < HEADER + BLOCK_HEADER:
        raise ValueError("%s: too short for a .dsp file" % path)
    n, block, rate, ch, loop, ls, le = struct.unpack_from(">IIIHHII", data, 0)
    frames = (n + FRAME_SAMPLES - 1) // FRAME_SAMPLES
    if ch not in (1, 2) or block < BLOCK_HEADER + 8 * frames or HEADER + ch * block > len(data):
        raise ValueError("%s: header does not match the data" % path)
    return data, n, block, rate, ch, loop, ls, le


def decode_block(b, n):
    """One channel block's samples, decoded as the DSP decodes them."""
    coefs = struct.unpack_from(">16h", b, 4)
    h1, h2 = struct.unpack_from(">hh", b, 40)
    out = []
    for f in range((n + FRAME_SAMPLES - 1) // FRAME_SAMPLES):
        ps = b[BLOCK_HEADER + 8 * f]
        c1, c2 = coefs[2 * ((ps >> 4) & 7)], coefs[2 * ((ps >> 4) & 7) + 1]
        scale = 1 << (ps & 15)
        for i in range(FRAME_SAMPLES):
            if len(out) == n:
                break
            byte = b[BLOCK_HEADER + 8 * f + 1 + i // 2]
            nib = (byte >> 4) if i % 2 == 0 else (byte & 15)
            if nib >= 8:
                nib -= 16
            s = (((nib * scale) << 11) + 1024 + c1 * h1 + c2 * h2) >> 11
            s = -32768 if s < -32768 else 32767 if s > 32767 else s
            out.append(s)
            h2, h1 = h1, s
    return np.array(out, dtype=np.int64)


def decode(src, dst):
    data, n, block, rate, ch, *_ = parse(src)
    chans = [decode_block(data[HEADER + c * block:HEADER + (c + 1) * block], n) for c in range(ch)]
    write_wav(dst, rate, chans)


def dump(src):
    data, n, block, rate, ch, loop, ls, le = parse(src)
    print("samples %d, block %d bytes, rate %d Hz, channels %d, loop %d (%d to %d)" %
          (n, block, rate, ch, loop, ls, le))
    for c in range(ch):
        b = data[HEADER + c * block:HEADER + (c + 1) * block]
        coefs = struct.unpack_from(">16h", b, 4)
        gain, ps, y1, y2, lps, ly1, ly2 = struct.unpack_from(">HHhhHhh", b, 36)
        print("channel %d: coefficients %s" % (c, " ".join(
            "(%d,%d)" % (coefs[2 * k], coefs[2 * k + 1]) for k in range(8))))
        print("  first ps 0x%02x, history %d %d, loop ps 0x%02x history %d %d" %
              (ps, y1, y2, lps, ly1, ly2))
        frames = (n + FRAME_SAMPLES - 1) // FRAME_SAMPLES
        used = [0] * 8
        for f in range(frames):
            used[(b[BLOCK_HEADER + 8 * f] >> 4) & 7] += 1
        print("  frames %d, per pair %s" % (frames, used))


def main(argv):
    try:
        if len(argv) >= 3 and argv[1] == "encode":
            loop = None
            rest = argv[4:]
            if len(argv) < 4 or (rest and (len(rest) != 3 or rest[0] != "--loop")):
                raise SystemExit("usage: make_dsp.py encode IN.wav OUT.dsp [--loop S E]")
            if rest:
                loop = (int(rest[1]), int(rest[2]))
            encode(argv[2], argv[3], loop)
        elif len(argv) == 4 and argv[1] == "decode":
            decode(argv[2], argv[3])
        elif len(argv) == 3 and argv[1] == "dump":
            dump(argv[2])
        else:
            raise SystemExit("usage: make_dsp.py encode IN.wav OUT.dsp [--loop S E] | "
                             "decode IN.dsp OUT.wav | dump IN.dsp")
    except (OSError, ValueError, wave.Error, struct.error) as e:
        print("make_dsp.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
